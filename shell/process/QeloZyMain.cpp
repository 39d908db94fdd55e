// QeloZy: without an argument the player process (what the user starts), with one the menu
// process that the player starts.
#include "shell/process/ProcessEntry.h"

int main(int argc, char** argv) { return ProcessEntry(argc, argv); }
