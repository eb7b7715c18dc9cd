/*
 * Hashes bytes with FNV-1a, masked to 32 bits since unsigned long may be wider, and hashes panel.
 */
#include "common.h"
#include "panel.h"

unsigned long fnv1a(const unsigned char* bytes, unsigned long size)
{
    unsigned long hash = 2166136261ul;
    unsigned long i;
    for (i = 0; i < size; ++i)
        hash = ((hash ^ bytes[i]) * 16777619ul) & 0xFFFFFFFFul;
    return hash;
}

unsigned long panel_hash(void)
{
    return fnv1a(panel, sizeof panel);
}
