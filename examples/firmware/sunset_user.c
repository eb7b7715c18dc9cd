/* The second C file that uses the sample picture. */
#include "pictures.h"
#include "sunset.h"

unsigned long sunset_hash(void)
{
    return fnv1a(sunset, sizeof sunset);
}
