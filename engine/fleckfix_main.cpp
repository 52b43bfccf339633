/*
 * Program entry point: passes the arguments to fleckfixMain and returns its result as the exit
 * status.
 */
#include "run/entry.h"

int main(int argc, char** argv)
{
    return fleckfixMain(argc, argv);
}
