// The PNG reader of a build without libpng: a PNG is known by its signature
// and refused with a message that says how to get a program that reads it.
#include "bitmap.h"

bool CBitmap::LoadPng(ByteReader&, const std::uint8_t*, std::size_t)
{
    return Fail(Error {ErrorCode::PngNotBuiltIn});
}
