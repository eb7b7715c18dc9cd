/*
 * Fails to compile unless PICTURE_SIZE is PIXELS_SIZE plus three, and reads both arrays.
 */
#include "picture.h"
#include "pixels.h"

#if PIXELS_SIZE + 3 != PICTURE_SIZE
#error "the size constants are wrong"
#endif

unsigned char sink;

void main(void)
{
    sink = picture[0] ^ pixels[0];
}
