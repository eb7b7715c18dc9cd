/*
 * Returns the size of mark, measured where the array's full type is visible.
 */
#include "mark.h"

unsigned long obj_mark_size(void);

unsigned long obj_mark_size(void)
{
    return sizeof mark;
}
