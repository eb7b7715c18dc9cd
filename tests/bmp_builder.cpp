#include "bmp_builder.h"
#ifdef BMP332_MEMORY_FILES
#include "platform/memory_files.h"
#endif

#include <fstream>
#include <sstream>

bool WriteFile(const std::string& path, const Bytes& bytes)
{
#ifdef BMP332_MEMORY_FILES
    // Where the programs read memory files, the file is one of those too.
    PutMemoryFile(path, std::string(bytes.begin(), bytes.end()));
#endif
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
