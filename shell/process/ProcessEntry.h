// The program's entry: answers --help and --version and refuses unknown options, unplayable
// locations and any other argument with the menu role's own (status 64), decides the role, keeps
// the player process single (a second start brings the running one to the front, says so on stderr
// and ends with 1; one with a location hands the location to the running player and ends with 0),
// starts GTK and runs the main window of the role; a first start with a location plays it at once.
#pragma once

int ProcessEntry(int argc, char** argv);
