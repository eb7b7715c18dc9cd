/* Prints the picture's size constants, sizeof and an FNV-1a hash of its
   bytes, read from flash with pgm_read_byte, over the UART; then the hash
   of the same picture declared in the __flash address space, read through
   a plain pointer to __flash; then stops. */
#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/pgmspace.h>
#include <avr/sleep.h>
#include <stdint.h>

#include "sunset.h"
#include "sunset_flash.h"

#if SUNSET_SIZE <= 2048
#error "the picture is meant to be larger than the chip's RAM"
#endif

static void put_char(char c)
{
    while (!(UCSR0A & (1 << UDRE0))) { }
    UDR0 = (uint8_t)c;
}

static void put_text(const char* text)
{
    while (*text)
        put_char(*text++);
}

static void put_decimal(uint32_t value)
{
    char digits[10];
    uint8_t n = 0;
    do {
        digits[n++] = (char)('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0)
        put_char(digits[--n]);
}

static void put_hex(uint32_t value)
{
    int8_t shift;
    for (shift = 28; shift >= 0; shift -= 4)
        put_char("0123456789abcdef"[(value >> shift) & 0xF]);
}

int main(void)
{
    uint32_t hash = 2166136261ul;
    uint16_t i;
    UCSR0B = 1 << TXEN0;
    for (i = 0; i < SUNSET_SIZE; ++i)
        hash = (hash ^ pgm_read_byte(&sunset[i])) * 16777619ul;
    put_text("sunset ");
    put_decimal(SUNSET_WIDTH);
    put_char('x');
    put_decimal(SUNSET_HEIGHT);
    put_text(" size ");
    put_decimal(SUNSET_SIZE);
    put_text(" sizeof ");
    put_decimal(sizeof sunset);
    put_text(" hash ");
    put_hex(hash);
    put_char('\n');
    {
        const __flash unsigned char* p = sunset_flash;
        hash = 2166136261ul;
        for (i = 0; i < SUNSET_FLASH_SIZE; ++i)
            hash = (hash ^ p[i]) * 16777619ul;
    }
    put_text("__flash hash ");
    put_hex(hash);
    put_char('\n');
    cli();
    sleep_cpu();
    return 0;
}
