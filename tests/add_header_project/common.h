/* What the files of the test program share. */
#ifndef COMMON_H
#define COMMON_H

#ifdef __cplusplus
extern "C" {
#endif
unsigned long fnv1a(const unsigned char* bytes, unsigned long size);
unsigned long panel_hash(void);
#ifdef __cplusplus
}
#endif

#endif
