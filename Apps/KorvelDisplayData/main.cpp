#include "Console.h"
#include "ExitStatus.h"

int main(int argc, char* argv[]) { return ExitStatusOf(RunConsole(argc, argv)); }
