// The merging pass of EndList: runs of neighbouring array items that share
// one vertex layout become one MultiDrawArraysEXT item, so that a replay
// issues one multi-draw instead of many draws.
#include "dlist/compile.h"

#include "dlist/array_items.h"
#include "dlist/compile_forms.h"
#include "dlist/list_items.h"
#include "dlist/list_pass.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using Descriptor = DrawArraysDescriptor;

bool arrayItem(const uint8_t* item)
{
    const uint32_t op = loadWord(item) & 0xff;
    return op == kOpDrawArrays || op == kOpMultiDrawArraysEXT;
}

const Descriptor& descriptorOf(const uint8_t* item) { return *reinterpret_cast<const Descriptor*>(item + 8); }

// Whether an item may join a run: the same arrays with the same bytes per
// vertex, and no modes array of its own.
bool joins(const Descriptor& merged, const Descriptor& d)
{
    return d.arrayEnables == merged.arrayEnables && d.modeStride == 0 && d.vertexStride == merged.vertexStride &&
           d.colorStride == merged.colorStride && d.texCoordStride[0] == merged.texCoordStride[0] &&
           d.texCoordStride[1] == merged.texCoordStride[1];
}

// The regions of an item in their order: the descriptor's byte count and
// the bytes one vertex takes there.
struct RegionBytes {
    uint32_t Descriptor::*bytes;
    uint32_t (*perVertex)(const Descriptor&);
};
const RegionBytes kRegions[] = {
    {&Descriptor::normalBytes, [](const Descriptor&) { return 12u; }},
    {&Descriptor::colorBytes, [](const Descriptor& d) { return uint32_t(d.colorStride); }},
    {&Descriptor::indexBytes, [](const Descriptor&) { return 4u; }},
    {nullptr, [](const Descriptor& d) { return uint32_t(d.texCoordStride[0]); }},
    {nullptr, [](const Descriptor& d) { return uint32_t(d.texCoordStride[1]); }},
    {&Descriptor::edgeFlagBytes, [](const Descriptor&) { return 1u; }},
    {&Descriptor::secondaryColorBytes, [](const Descriptor&) { return 4u; }},
    {&Descriptor::fogBytes, [](const Descriptor&) { return 4u; }},
    {&Descriptor::vertexBytes, [](const Descriptor& d) { return uint32_t(d.vertexStride); }},
};

uint32_t& regionBytes(Descriptor& d, int r)
{
    return kRegions[r].bytes ? d.*kRegions[r].bytes : d.texCoordBytes[r == 3 ? 0 : 1];
}
uint32_t regionBytes(const Descriptor& d, int r) { return regionBytes(const_cast<Descriptor&>(d), r); }

// Writes one run at `out`: a single item unchanged, or the merged item.
// The regions of the merged item hold each item's vertices back to back
// (an item's padding is left out, so that one byte per vertex stays one
// byte per vertex); the tail holds firsts, counts and, with a modes
// array, the modes of every primitive.  Answers the end of what it wrote.
uint8_t* SplitMultiDrawRun(const std::vector<const uint8_t*>& run, uint8_t* out)
{
    if (run.size() == 1) {
        const uint32_t bytes = itemBytes(run[0]);
        std::memcpy(out, run[0], bytes);
        return out + bytes;
    }
    Descriptor merged = descriptorOf(run[0]);
    uint32_t exact[9] = {};
    for (size_t i = 0; i < run.size(); ++i) {
        const Descriptor& d = descriptorOf(run[i]);
        if (i > 0) {
            merged.vertexCount += d.vertexCount;
            merged.primitiveCount += d.primitiveCount;
            if (merged.modeStride == 0 && d.mode != merged.mode)
                merged.modeStride = 4;
        }
        for (int r = 0; r < 9; ++r)
            if (regionBytes(d, r))
                exact[r] += kRegions[r].perVertex(d) * d.vertexCount;
    }
    for (int r = 0; r < 9; ++r)
        regionBytes(merged, r) = compileform::roundUp4(exact[r]);
    uint8_t* p = out + 8 + sizeof merged;
    for (int r = 0; r < 9; ++r) {
        if (!exact[r])
            continue;
        uint8_t* start = p;
        for (const uint8_t* item : run) {
            const Descriptor& d = descriptorOf(item);
            const uint8_t* region = item + 8 + sizeof(Descriptor);
            for (int before = 0; before < r; ++before)
                region += regionBytes(d, before);
            const uint32_t bytes = kRegions[r].perVertex(d) * d.vertexCount;
            std::memcpy(p, region, bytes);
            p += bytes;
        }
        while (p < start + regionBytes(merged, r))
            *p++ = 0;
    }
    // Tail: the running firsts, the counts, the modes.
    std::vector<uint32_t> counts, modes;
    for (const uint8_t* item : run) {
        const Descriptor& d = descriptorOf(item);
        const uint8_t* tail = item + 8 + sizeof(Descriptor);
        for (int r = 0; r < 9; ++r)
            tail += regionBytes(d, r);
        for (uint32_t k = 0; k < d.primitiveCount; ++k) {
            counts.push_back(d.primitiveCount > 1 ? loadWord(tail + 4 * (d.primitiveCount + k)) : d.vertexCount);
            modes.push_back(d.modeStride ? loadWord(tail + 4 * (2 * d.primitiveCount + k)) : d.mode);
        }
    }
    uint32_t sum = 0;
    for (uint32_t c : counts) {
        storeWord(p, sum);
        p += 4;
        sum += c;
    }
    std::memcpy(p, counts.data(), 4 * counts.size());
    p += 4 * counts.size();
    if (merged.modeStride) {
        std::memcpy(p, modes.data(), 4 * modes.size());
        p += 4 * modes.size();
        merged.mode = 0;
    }
    storeWord(out, kLongItem | kOpMultiDrawArraysEXT);
    storeWord(out + 4, uint32_t(p - out - 8));
    std::memcpy(out + 8, &merged, sizeof merged);
    return p;
}

}  // namespace

void _glConvertDrawArrayToMulti(GLContext* gc, DisplayList* list, ListScanSummary* summary)
{
    const ListSource source = kxPassSource(list);
    ListBlock* block = kxNewPassBlock(gc, source.bytes + 4 * summary->arrayPrimitiveCount);
    if (!block)
        return;
    uint8_t* out = block->items();
    std::vector<const uint8_t*> run;
    auto flush = [&] {
        if (!run.empty())
            out = SplitMultiDrawRun(run, out);
        run.clear();
    };
    kxForEachItem(source, [&](const uint8_t* p) {
        if (!arrayItem(p)) {
            flush();
            std::memcpy(out, p, itemBytes(p));
            out += itemBytes(p);
            return;
        }
        if (!run.empty() && !joins(descriptorOf(run[0]), descriptorOf(p)))
            flush();
        run.push_back(p);
    });
    flush();
    kxInstallPassBlock(gc, list, block, uint32_t(out - block->items()));
}
