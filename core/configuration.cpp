/*
 * Builds the process-wide settings record from two sources: six driver words supplied by the
 * caller and copied whole, and _OGL_ environment variables, which override built-in defaults.
 * Small helpers turn text into numbers or transfer methods and let the default stand when the text
 * is absent or unusable. InitGlobalConfiguration runs them and stores the results in the global
 * record, from which the query functions then answer.
 */
#include "core/configuration.h"

#include <algorithm>
#include <iterator>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

// Static storage starts the record at zero, so a query made before InitGlobalConfiguration answers
// 0.
GlobalConfigurationRecord GlobalConfiguration;

namespace {

// A decimal integer at the start of the text (after blanks).  Text with no
// number there counts as absent: the caller keeps its default.
bool parseInt(const char* text, long* value)
{
    if (!text)
        return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    // Returning before the store leaves the caller's preset value alone, which the line-smooth
    // parser relies on for its defaults. Trailing text is accepted: "12abc" gives 12.
    if (end == text)
        return false;
    // A long may be wider than an int, so both kinds of overflow end at the int limit that has the
    // sign of v: "3000000000" becomes 2147483647.
    if (errno == ERANGE || v > INT32_MAX || v < INT32_MIN)
        v = v < 0 ? INT32_MIN : INT32_MAX;
    *value = v;
    return true;
}

bool parseReal(const char* text, double* value)
{
    char* end = nullptr;
    double v = std::strtod(text, &end);
    if (end == text)
        return false;
    *value = v;
    return true;
}

int envInt(const char* name, int fallback)
{
    long v;
    return parseInt(std::getenv(name), &v) ? int(v) : fallback;
}

// A threshold below 1, or none, means the default.
int envThreshold(const char* name)
{
    int v = envInt(name, 0);
    return v < 1 ? kDefaultTransferThreshold : v;
}

// "UQ" or "DMA", without regard to case; anything else leaves the method.
void envMethod(const char* name, TransferMethod uq, TransferMethod dma, TransferMethod* slot)
{
    const char* v = std::getenv(name);
    if (!v)
        return;
    if (strcasecmp(v, "UQ") == 0)
        *slot = uq;
    else if (strcasecmp(v, "DMA") == 0)
        *slot = dma;
}

// Threshold and the two methods of one transfer kind, named by prefix
// (_OGL_WRITE_METHOD, _OGL_TEXLOAD_METHOD): the plain variable comes last
// and wins over _SMALL and _LARGE.
struct MethodVariables {
    const char* plain;
    const char* threshold;
    const char* small;
    const char* large;
};

void chooseMethods(const MethodVariables& names, TransferMethod uq, TransferMethod dma, int* threshold,
                   TransferMethod* small, TransferMethod* large)
{
    *threshold = envThreshold(names.threshold);
    *small = uq;
    *large = dma;
    // Later calls overwrite earlier ones, so the order sets the precedence. With _SMALL at UQ and
    // the plain variable at DMA, both slots end as DMA; an unset or unknown plain value leaves the
    // earlier choices.
    envMethod(names.small, uq, dma, small);
    envMethod(names.large, uq, dma, large);
    envMethod(names.plain, uq, dma, small);
    envMethod(names.plain, uq, dma, large);
}

// The width code of a smoothed-line filter: value * 16, rounded, 0 to 31.
uint32_t widthCode(double value)
{
    double r = value * 16.0 + 0.5;
    // The negated test also catches NaN, which strtod accepts as text. Both limits come before the
    // cast, because converting an out-of-range double to an integer is undefined. 0.5 gives 8.5
    // and so code 8; 1.0 gives 16.
    if (!(r >= 0.0))
        return 0;
    if (r >= 31.0)
        return 31;
    return uint32_t(r);
}

}  // namespace

// Takes up to six comma-separated fields: N, the mode, P, Q and two filter widths. Missing or
// non-numeric fields keep their defaults, and text after a sixth comma is ignored. The value "4"
// alone sets control[0] to 0x1001008 and width[0] to 0x10004.
void kxParseAaLineSettings(const char* value, uint32_t control[3], uint32_t width[3])
{
    char* copy = strdup(value);
    if (!copy)
        return;
    const char* fields[6] = {};
    int count = 0;
    for (char* p = copy; count < 6;) {
        fields[count++] = p;
        char* comma = std::strchr(p, ',');
        if (!comma)
            break;
        *comma = '\0';
        p = comma + 1;
    }

    long n = 2;
    char mode[80] = "DONT_CARE";
    long p = 1, q = 1;
    double u = 1.0, v = 1.0;

    if (count >= 1) {
        parseInt(fields[0], &n);
        // The lower bound keeps the division below away from zero, and the upper one keeps N
        // within the low eight bits of the width word.
        n = std::clamp(n, 2L, 255L);
        // k is 32 / N rounded up, and it supplies the widths when fields five and six are absent.
        // N = 4 gives k = 8, u = 0.5 and v = 16 * 0.0625 = 1.0.
        long k = (n + 31) / n;
        u = double(k) * 0.0625;
        v = double((k * n) / 2) * 0.0625;
    }
    if (count >= 2) {
        // The mode gets its own buffer because it is compared after the copy that fields points
        // into has been freed.
        std::strncpy(mode, fields[1], sizeof mode - 1);
        mode[sizeof mode - 1] = '\0';
    }
    if (count >= 3)
        parseInt(fields[2], &p);
    if (count >= 4)
        parseInt(fields[3], &q);
    if (count >= 5)
        parseReal(fields[4], &u);
    if (count >= 6)
        parseReal(fields[5], &v);
    std::free(copy);

    uint32_t r1 = widthCode(u), r2 = widthCode(v);
    uint32_t widthWord = uint32_t(n) | 0x10000;
    // Bit 19 is set when Q is zero; the second width code sits from bit 8 up and the first in the
    // low bits. Codes 8 and 16 with Q = 1 make 0x1008.
    uint32_t filter = (q == 0 ? 0x80000u : 0u) | r2 << 8 | r1;
    if (std::strcmp(mode, "ALWAYS") == 0) {
        for (int i = 0; i < 3; ++i) {
            control[i] = (p != 0 ? 0x1000000u : 0u) | filter;
            width[i] = widthWord;
        }
    } else {
        // Only the "don't care" hint follows the setting, and it always
        // smooths (bit 24), whatever P asks.
        control[0] = 0x1000000u | filter;
        width[0] = widthWord;
    }
}

void InitGlobalConfiguration(const DriverSettings* settings)
{
    GlobalConfigurationRecord& c = GlobalConfiguration;
    c.settings = *settings;
    c.dlStripify = envInt("_OGL_DL_STRIPIFY", 0);
    c.traceFilePrefix = std::getenv("_OGL_UQ_TRACE_FILE");
    c.discardRasterStream = envInt("_OGL_DISCARD_RASTER_STREAM", 0) != 0 ? 1 : 0;

    // The defaults go in first because the parser may change entry 0 alone, or nothing at all if
    // its copy fails.
    std::copy(std::begin(kAaLineControlDefault), std::end(kAaLineControlDefault), c.aaLineControl);
    std::copy(std::begin(kAaLineWidthDefault), std::end(kAaLineWidthDefault), c.aaLineWidth);
    if (const char* aa = std::getenv("_OGL_AA_LINE_SETTINGS"))
        kxParseAaLineSettings(aa, c.aaLineControl, c.aaLineWidth);

    chooseMethods({"_OGL_WRITE_METHOD", "_OGL_WRITE_METHOD_THRESHOLD", "_OGL_WRITE_METHOD_SMALL",
                   "_OGL_WRITE_METHOD_LARGE"},
                  ZarnUQWriteImage, ZarnDMAWriteImage, &c.writeThreshold, &c.writeSmall, &c.writeLarge);
    c.readThreshold = kReadThreshold;
    c.readSmall = c.readLarge = ZarnDMAReadImage;
    chooseMethods({"_OGL_TEXLOAD_METHOD", "_OGL_TEXLOAD_METHOD_THRESHOLD", "_OGL_TEXLOAD_METHOD_SMALL",
                   "_OGL_TEXLOAD_METHOD_LARGE"},
                  ZarnUQLoadTexture, ZarnDMALoadTexture, &c.texLoadThreshold, &c.texLoadSmall, &c.texLoadLarge);
    c.texReadThreshold = kReadThreshold;
    c.texReadSmall = c.texReadLarge = ZarnDMAReadTexture;

    c.minAGPListSize = kDefaultMinAGPListSize;
    c.maxAGPListSize = kDefaultMaxAGPListSize;
    // Presence alone counts here: even a value of "0" disables these lists, and the two size
    // variables are then not read.
    if (std::getenv("_OGL_DISABLE_AGP_DLIST")) {
        c.minAGPListSize = c.maxAGPListSize = 0;
    } else {
        // A negative size means the smallest list size, for either bound.
        c.minAGPListSize = envInt("_OGL_MIN_AGP_DLIST_SIZE", c.minAGPListSize);
        if (c.minAGPListSize < 0)
            c.minAGPListSize = kDefaultMinAGPListSize;
        c.maxAGPListSize = envInt("_OGL_MAX_AGP_DLIST_SIZE", c.maxAGPListSize);
        if (c.maxAGPListSize < 0)
            c.maxAGPListSize = kDefaultMinAGPListSize;
    }
    c.polyClipMode = envInt("_OGL_SWW_TP_POLYCLIP", kDefaultPolyClipMode);
}

int QueryNumUQB()
{
    return GlobalConfiguration.settings.NumUQB;
}

int QueryNumTMUQs()
{
    return GlobalConfiguration.settings.NumTMUQs;
}

void QueryDriverSettings(DriverSettings* destination)
{
    *destination = GlobalConfiguration.settings;
}
