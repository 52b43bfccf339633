#pragma once

// The engine's entry: settles the options from the command line, then repairs one image or
// creates a pixel map. Returns the process's exit status.
int fleckfixMain(int argc, char** argv);
