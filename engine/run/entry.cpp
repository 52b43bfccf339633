#include "run/entry.h"

int fleckfixMain(int, char**)
{
    return 0;
}
