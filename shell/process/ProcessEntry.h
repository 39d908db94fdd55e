// The program's entry: answers --help and --version and refuses any other argument except the menu
// role's own (status 64), decides the role, keeps the player process single (a second start brings
// the running one to the front, says so on stderr and ends with 1), starts GTK and runs the main
// window of the role.
#pragma once

int ProcessEntry(int argc, char** argv);
