/*
 * Runs the console on the arguments, then finishes output with its result and that result's exit
 * status.
 */
#include "Console.h"
#include "ExitStatus.h"
#include "Output.h"

int main(int argc, char* argv[]) {
  const short result = RunConsole(argc, argv);
  return FinishOutput(result, ExitStatusOf(result));
}
