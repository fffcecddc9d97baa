#ifndef KORVEL_DISPLAY_DATA_CONSOLE_H
#define KORVEL_DISPLAY_DATA_CONSOLE_H

// Scans the command line once, left to right, runs the one action it selects and returns that
// action's result. An argument is recognised by its second character, the option letter:
//   c          show the customer details at the end of the scan (the scan goes on)
//   ...-file.. any argument holding "-file" names the exported key file: its text from the
//              sixth character on (the scan goes on)
//   r          key import report; the result is 0 whatever the report
//   d          delete the keys of the module given by the two arguments that follow it
//   w          have the request file exported
//   S          enter the customer details
//   k          show the key store: the numbers the delete action takes
//   --help     (the whole argument) the usage text
//   --version  (the whole argument) the console's version
// The first r, d, w, S, k, --help or --version ends the scan. Without one, the customer details are
// shown when c was given, otherwise the exported key file is listed. Each argument the run does
// not use (passed over by the scan, or after the one that ends it but for the two numbers of d)
// is named on standard error before the action runs; it changes nothing else.
short RunConsole(int argc, char* argv[]);

#endif  // KORVEL_DISPLAY_DATA_CONSOLE_H
