/*
 * Prints the size of logo and the byte at index 3.
 */
#include <stdio.h>

#include "logo.h"

int main(void)
{
    printf("logo %u %u\n", (unsigned)sizeof logo, logo[3]);
    return 0;
}
