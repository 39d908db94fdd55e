// The program's entry: decides the role from the command line, keeps the player process single
// (a second start brings the running one to the front and ends with 1), starts GTK and runs the
// main window of the role.
#pragma once

int ProcessEntry(int argc, char** argv);
