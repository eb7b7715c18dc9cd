/* What the firmware's files compute from the two pictures. */
#ifndef FIRMWARE_PICTURES_H
#define FIRMWARE_PICTURES_H

#ifdef __cplusplus
extern "C" {
#endif

/* FNV-1a over bytes. */
unsigned long fnv1a(const unsigned char* bytes, unsigned long size);
unsigned long sunset_hash(void);
unsigned long panel_hash(void);
unsigned long panel_sizeof(void);

#ifdef __cplusplus
}
#endif

#endif
