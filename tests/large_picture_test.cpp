// Large pictures are decoded and formatted a run of rows at a time on
// several threads (where there are several cores): the store, the warnings
// and the text must be those of the rows taken one after the other.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#if defined(__linux__) && !defined(BMP332_SANITIZED)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#define BMP332_CAN_LIMIT_MEMORY 1
#endif

#include "platform/byte_sink.h"
#include "platform/ordered_work.h"
#include "platform/overlapped_sink.h"
#include "platform/progress_counter.h"
#include "temp_dir.h"
#include "test_image.h"

namespace {

// Pixels that differ from their neighbours, from a fixed seed.
std::vector<Rgba> Noise(std::size_t count, std::uint32_t seed)
{
    std::vector<Rgba> pixels(count);
    for (Rgba& p : pixels) {
        seed = seed * 1664525u + 1013904223u;
        p = {static_cast<std::uint8_t>(seed >> 24), static_cast<std::uint8_t>(seed >> 16),
             static_cast<std::uint8_t>(seed >> 8), 255};
    }
    return pixels;
}

TEST(LargePictures, HeaderTextIsTheRowsTextInDisplayOrderAtEveryShape)
{
    // Around the size from which rows are formatted on threads, rows that
    // fill a run exactly or leave a short last one, one column, a row as
    // long as a run, one longer (formatted as it comes), top-down.
    struct Case {
        std::int32_t width, height;
    } cases[] = {{511, 512}, {513, 512}, {1, 300000}, {1000, 333}, {65536, 5}, {65537, 5}, {700, -500}};
    for (const Case& c : cases) {
        const std::size_t rows = static_cast<std::size_t>(c.height < 0 ? -c.height : c.height);
        const std::vector<Rgba> pixels =
            Noise(static_cast<std::size_t>(c.width) * rows, static_cast<std::uint32_t>(c.width));
        CBitmap image;
        SetImage(image, c.width, c.height, pixels);
        std::string text;
        image.FormatHeader("img", text);
        EXPECT_TRUE(text == ReferenceHeader(c.width, c.height, pixels)) << c.width << " x " << c.height;
    }
}

// The elements of a braced list, or the bytes of string literals (plain
// characters and octal or simple escapes, as the definition writes them).
std::vector<std::uint8_t> Elements(const std::string& text)
{
    std::vector<std::uint8_t> bytes;
    std::size_t at = text.find("= {");
    if (at != std::string::npos) {
        while ((at = text.find("0x", at)) != std::string::npos) {
            bytes.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(at + 2, 2), nullptr, 16)));
            at += 2;
        }
        return bytes;
    }
    static const char kSimple[] = "a\ab\bt\tn\nv\vf\fr\r\"\"\\\\??";
    at = 0;
    while ((at = text.find("\n\"", at)) != std::string::npos) {
        for (at += 2; text[at] != '"';) {
            if (text[at] != '\\') {
                bytes.push_back(static_cast<std::uint8_t>(text[at++]));
            } else if (text[++at] >= '0' && text[at] <= '7') {
                unsigned v = 0;
                for (int d = 0; d < 3 && text[at] >= '0' && text[at] <= '7'; ++d)
                    v = v * 8 + static_cast<unsigned>(text[at++] - '0');
                bytes.push_back(static_cast<std::uint8_t>(v));
            } else {
                bytes.push_back(static_cast<std::uint8_t>(std::strchr(kSimple, text[at++])[1]));
            }
        }
    }
    return bytes;
}

TEST(LargePictures, EveryFormHoldsTheBytesOfTheRawFileWithEveryOption)
{
    // The raw file's bytes come a row at a time, in order; the header's
    // text a run at a time from several threads. Dithering makes the rows
    // in order for both.
    CBitmap image;
    const std::int32_t width = 640, height = 480;
    SetImage(image, width, height, Noise(static_cast<std::size_t>(width) * height, 7));
    struct Case {
        const char* name;
        void (*set)(HeaderOptions&);
    } cases[] = {
        {"plain", [](HeaderOptions&) {}},
        {"dithered", [](HeaderOptions& o) { o.dither = true; }},
        {"dithered to a machine's levels",
         [](HeaderOptions& o) {
             o.dither = true;
             o.levels = ShownLevels {
                 {{0, 30, 70, 110, 150, 190, 220, 255}}, {{0, 40, 70, 100, 140, 180, 210, 255}}, {{0, 100, 180, 255}}};
         }},
        {"keyed, in another layout",
         [](HeaderOptions& o) {
             o.transparent = 0x1C;
             o.layout = ByteLayout::BBGGGRRR;
         }},
        {"keyed and dithered",
         [](HeaderOptions& o) {
             o.transparent = 0xE0;
             o.dither = true;
         }},
    };
    for (const Case& c : cases) {
        for (DefinitionForm form : {DefinitionForm::List, DefinitionForm::Strings}) {
            HeaderOptions options;
            c.set(options);
            std::string raw;
            StringSink rawSink(raw);
            ASSERT_TRUE(image.WriteRaw(rawSink, options));
            options.kind = DefinitionHeader {"img.h", form};
            std::string text;
            image.FormatHeader("img", text, options);
            EXPECT_TRUE(Elements(text) == std::vector<std::uint8_t>(raw.begin(), raw.end()))
                << c.name << (form == DefinitionForm::List ? ", list" : ", strings");
        }
    }
}

// A 24-bit picture of `width` x `height` and its pixels.
struct Picture {
    Bytes file;
    std::vector<Rgba> pixels;  // stored rows, bottom row first
    std::size_t pixelStart = 0, stride = 0;
};

Picture MakePicture(std::int32_t width, std::int32_t height, std::uint16_t bits)
{
    Picture p;
    const std::size_t columns = static_cast<std::size_t>(width), rowCount = static_cast<std::size_t>(height);
    p.pixels = Noise(columns * rowCount, 99);
    std::vector<std::vector<std::uint32_t>> rows(rowCount);
    for (std::size_t r = 0; r < rowCount; ++r) {
        for (std::size_t c = 0; c < columns; ++c) {
            Rgba& px = p.pixels[r * columns + c];
            if (bits == 16) {
                // 5-5-5: the store holds each channel's top 5 bits.
                for (std::uint8_t& channel : px)
                    channel = static_cast<std::uint8_t>(channel & 0xF8);
                px[3] = 255;
                rows[r].push_back((std::uint32_t {px[0]} >> 3 << 10) | (std::uint32_t {px[1]} >> 3 << 5) |
                                  (px[2] >> 3));
            } else {
                rows[r].push_back((std::uint32_t {px[0]} << 16) | (std::uint32_t {px[1]} << 8) | px[2]);
            }
        }
    }
    BmpFile bmp(width, height, bits);
    bmp.pixelData = PackRows(bits, rows);
    p.file = bmp.Build();
    p.pixelStart = p.file.size() - bmp.pixelData.size();
    p.stride = bmp.pixelData.size() / rowCount;
    return p;
}

TEST(LargePictures, AFileEndingAnywhereInItsPixelsKeepsEveryPixelItHolds)
{
    // Cut where the pixels start, in the first batch of rows read at once,
    // at a row's end, inside a pixel, in a row's padding, one byte short;
    // read from memory and from a file, which reads large batches straight
    // into place. A small picture too, whose rows are read one by one.
    TempDir dir;
    struct Shape {
        std::int32_t width, height;
    } shapes[] = {{601, 500}, {7, 5}};
    for (std::uint16_t bits : {std::uint16_t {24}, std::uint16_t {16}})
        for (const Shape& shape : shapes) {
            const std::int32_t width = shape.width, height = shape.height;
            const Picture p = MakePicture(width, height, bits);
            const std::size_t bytesPerPixel = bits / 8;
            const std::size_t columns = static_cast<std::size_t>(width), rows = static_cast<std::size_t>(height);
            const std::size_t all = p.stride * rows;
            const std::size_t row = rows * 3 / 5;
            const std::size_t cuts[] = {
                0, 1000, 145 * p.stride, row * p.stride + 7, (row + 1) * p.stride - 1, 262144, all - 1, all};
            for (std::size_t cut : cuts) {
                if (cut > all)
                    continue;
                const Bytes file(p.file.begin(), p.file.begin() + static_cast<std::ptrdiff_t>(p.pixelStart + cut));
                const std::string path = dir / "cut.bmp";
                ASSERT_TRUE(WriteFile(path, file));
                for (bool fromFile : {false, true}) {
                    CBitmap image;
                    ASSERT_TRUE(fromFile ? image.Load(path) : LoadBytes(image, file)) << cut;
                    const std::size_t wholeRows = cut / p.stride;
                    const std::size_t inRow = std::min((cut % p.stride) / bytesPerPixel, columns);
                    std::size_t wrong = 0;
                    for (std::size_t k = 0; k < p.pixels.size(); ++k) {
                        const std::size_t r = k / columns, c = k % columns;
                        const bool held = r < wholeRows || (r == wholeRows && c < inRow);
                        if (PixelAt(image, k) != (held ? p.pixels[k] : Rgba {0, 0, 0, 0}))
                            ++wrong;
                    }
                    EXPECT_EQ(wrong, 0u) << bits << " bits, cut at " << cut << (fromFile ? ", file" : ", memory");
                    // A row whose pixels are whole but not its padding leaves the
                    // next row the first with missing pixels.
                    const std::size_t firstShort = inRow == columns ? wholeRows + 1 : wholeRows;
                    const bool complete = firstShort >= rows;
                    if (complete) {
                        EXPECT_TRUE(image.warnings.empty()) << cut;
                    } else {
                        ASSERT_EQ(image.warnings.size(), 1u) << cut;
                        EXPECT_EQ(image.warnings[0].code, WarningCode::ShortPixelData);
                        EXPECT_EQ(image.warnings[0].at, firstShort + 1) << bits << " bits, cut at " << cut;
                    }
                }
            }
        }
}

#ifdef BMP332_CAN_LIMIT_MEMORY
// The process's address space in bytes, from /proc.
std::size_t MappedBytes()
{
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (f == nullptr || std::fscanf(f, "%lu", &pages) != 1)
        pages = 0;
    if (f != nullptr)
        std::fclose(f);
    return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}
#endif

TEST(LargePictures, WhereNoThreadCanStartTheWorkIsDoneWithoutOne)
{
#ifndef BMP332_CAN_LIMIT_MEMORY
    GTEST_SKIP() << "needs Linux's address-space limit, outside the sanitizers (which map far more)";
#else
    // In a child whose address space has no room for a thread's stack:
    // the header is written all the same, and the same; the writer sink
    // writes as it is handed.
    const std::int32_t width = 700, height = 500;
    const std::vector<Rgba> pixels = Noise(static_cast<std::size_t>(width) * height, 5);
    const std::string expected = ReferenceHeader(width, height, pixels);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CBitmap image;
        SetImage(image, width, height, pixels);
        std::string text, written;
        text.reserve(expected.size() + 1);
        written.reserve(64);
        const rlimit limit {MappedBytes() + (6u << 20), RLIM_INFINITY};
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(2);
        try {
            std::thread probe([] {});
            probe.join();
            _exit(3);  // a thread started: nothing here is tested
        } catch (const std::exception&) {
        }
        image.FormatHeader("img", text);
        StringSink target(written);
        bool handed = true;
        {
            OverlappedSink sink(target);
            std::vector<char> block {'a', 'b', 'c'};
            handed = sink.Hand(block, 2) && sink.Write("d", 1) && sink.Finish();
        }
        _exit(text == expected && handed && written == "abd" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) == 3)
        GTEST_SKIP() << "a thread started under the address-space limit here (a 6 MiB margin)";
    ASSERT_NE(WEXITSTATUS(status), 2) << "setrlimit(RLIMIT_AS) failed";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the header or the sink's bytes differ without threads";
#endif
}

TEST(OrderedWork, JobsAreWaitedForInTheOrderStartedWhateverOrderTheyEnd)
{
    // Later jobs finish first; each waited-for job must be complete.
    for (unsigned threads : {0u, 1u, 4u}) {
        OrderedWork work(threads);
        std::vector<int> done(40, 0);
        for (int k = 0; k < 40; ++k) {
            work.Start([&done, k]() {
                volatile unsigned spin = 0;
                for (int i = 0; i < (40 - k) * 2000; ++i)
                    spin = spin + 1;
                done[static_cast<std::size_t>(k)] = 1;
            });
            if (work.Started() == 5) {
                const std::size_t oldest = static_cast<std::size_t>(k) - 4;
                work.WaitOldest();
                EXPECT_EQ(done[oldest], 1) << threads << " threads, job " << oldest;
            }
        }
        while (work.Started() > 0)
            work.WaitOldest();
        EXPECT_EQ(std::count(done.begin(), done.end(), 1), 40) << threads << " threads";
    }
}

TEST(OrderedWork, TheOldestIsDoneOnlyOnceItsJobHasEndedAndNotBeforeAnyStarts)
{
    for (unsigned threads : {0u, 2u}) {
        SCOPED_TRACE(threads);
        OrderedWork work(threads);
        EXPECT_FALSE(work.OldestDone()) << "no job was started";
        // The first job runs until it is let go (at most a second: a build
        // without threads runs it in Start).
        std::atomic<bool> go {threads == 0};
        std::atomic<bool> ended {false};
        work.Start([&go, &ended]() {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            while (!go.load() && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            ended.store(true);
        });
        const bool ranInStart = ended.load();
        work.Start([]() {});
        if (!ranInStart) {
            EXPECT_FALSE(work.OldestDone()) << "the oldest job is still running";
            go.store(true);
        }
        while (!work.OldestDone())
            std::this_thread::yield();
        EXPECT_TRUE(ended.load()) << "done before its job ended";
        work.WaitOldest();
        work.WaitOldest();
        EXPECT_FALSE(work.OldestDone()) << "every job was waited for";
    }
}

TEST(ProgressCounter, AWaitReturnsOnceTheCountIsRaisedWithWhatWasWrittenBefore)
{
    // A job fills slots and raises the count after each; the waiter reads
    // every slot below the count it waited for. Some raises come at once,
    // some after the waiter has given up asking and sleeps.
    for (unsigned threads : {0u, 1u}) {
        ProgressCounter count;
        std::vector<int> slots(30, 0);
        OrderedWork work(threads);
        work.Start([&count, &slots]() {
            for (int k = 0; k < 30; ++k) {
                if (k % 10 == 9)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                slots[static_cast<std::size_t>(k)] = k + 1;
                count.Raise(k + 1);
            }
        });
        for (int k = 1; k <= 30; ++k) {
            count.WaitFor(k);
            EXPECT_GE(count.Count(), k);
            EXPECT_EQ(slots[static_cast<std::size_t>(k - 1)], k) << threads << " threads, slot " << k - 1;
        }
        work.WaitOldest();
        EXPECT_EQ(count.Count(), 30);
        count.WaitFor(5);  // long reached: returns at once
    }
}

}  // namespace
