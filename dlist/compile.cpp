// NewList and EndList, and the protocol every compile entry writes its item
// by.
#include "dlist/compile.h"
#include "dlist/strips.h"

#include "dlist/hw_items.h"
#include "core/error.h"
#include "core/proc_tables.h"
#include "dlist/bounding_trees.h"
#include "dlist/bounding_volumes.h"
#include "dlist/list_items.h"
#include "dlist/name_space.h"
#include "proc_functions.h"
#include "state/spin_lock.h"
#include "state/state_common.h"

// Compiling one item takes three steps: a compile entry asks for room, writes its payload behind
// the write pointer, then commits, which stores the first word and moves the pointer on. NewList
// gives the pointer its first block, and EndList runs the passes over the finished chain and
// publishes the list under its name. The answer here is read after space was made, since that call
// may leave no current list; on false nothing may be written.
bool kxListItemRoom(GLContext* gc, uint32_t bytes)
{
    if (kxListRoom(gc) < int32_t(bytes + 4))
        _glMakeSpaceInList(gc, int(bytes + 4));
    return gc->list.currentList != nullptr;
}

namespace {
void keepSlack(GLContext* gc)
{
    if (kxListRoom(gc) < int32_t(kListSlackBytes))
        _glMakeSpaceInList(gc, kListSlackBytes);
}
}  // namespace

// The payload must already stand at offset 4, because the commit moves the write pointer past it.
// Its size shares the first word with the opcode and so must stay below 65536: a payload of 4
// gives 0x00040000 | opcode and an advance of 8 bytes.
void kxCommitShortItem(GLContext* gc, uint32_t opcode, uint32_t payload)
{
    storeWord(gc->list.listWritePointer, payload << 16 | opcode);
    _glTakeSpaceInList(gc, int(4 + payload));
    keepSlack(gc);
}

// The size has a word of its own here, so the payload starts at offset 8, not 4.
void kxCommitLongItem(GLContext* gc, uint32_t opcode, uint32_t payload)
{
    storeWord(gc->list.listWritePointer, kLongItem | opcode);
    storeWord(gc->list.listWritePointer + 4, payload);
    _glTakeSpaceInList(gc, int(8 + payload));
    keepSlack(gc);
}

// Writes without asking for room: it relies on the slack that the previous commit kept.
void com_Error(GLContext* gc, GLenum code)
{
    storeWord(gc->list.listWritePointer + 4, code);
    kxCommitShortItem(gc, kOpError, 4);
}

// The first failing test decides the error: list 0 with a bad mode gives GL_INVALID_VALUE.
void out_NewList(GLContext* gc, GLuint list, GLenum mode)
{
    ListState& l = gc->list;
    if (refusedInsideBeginEnd(gc))
        return;
    if (l.currentList) {
        _glSetError(gc, GL_INVALID_OPERATION);
        return;
    }
    if (list == 0) {
        _glSetError(gc, GL_INVALID_VALUE);
        return;
    }
    if (mode != GL_COMPILE && mode != GL_COMPILE_AND_EXECUTE) {
        _glSetError(gc, GL_INVALID_ENUM);
        return;
    }
    l.listMode = mode;
    ListSharedState* ss = l.listSharedState;
    auto* header = static_cast<DisplayList*>(kxListHeapAlloc(ss, sizeof(DisplayList)));
    // Requested only once the header exists, so the one test of block covers both failures.
    auto* block = static_cast<ListBlock*>(header ? kxListHeapAlloc(ss, kFirstListBlockBytes) : nullptr);
    if (!block) {
        kxListHeapFree(ss, header);
        return;
    }
    *block = {nullptr, 0, kListBlockUnit};
    *header = {nullptr, block, block, nullptr, list, 0};
    l.currentList = header;
    l.listWritePointer = block->items();
    // An existing list of this name stays executable until EndList.
    kxInstallProcTable(gc, gc->tables.compileProcs, ProcSwitch::NewList);
    gc->tables.executeTable = gc->tables.specialistProcs;
}

void out_EndList(GLContext* gc)
{
    if (refusedInsideBeginEnd(gc))
        return;
    if (!gc->list.currentList) {
        _glSetError(gc, GL_INVALID_OPERATION);
        return;
    }
    kxEndCompiling(gc);
}

// Needs a current list, which out_EndList checks first.
void kxEndCompiling(GLContext* gc)
{
    ListState& l = gc->list;
    DisplayList* list = l.currentList;
    ListSharedState* ss = l.listSharedState;
    {
        // Held from unlinking the old list to inserting the new one, so no other holder of this
        // lock finds the name missing in between.
        SpinWriteHold hold(kxListLock(ss));
        if (DisplayList* old = kxUnlinkList(ss, list->name))
            kxDeleteList(gc, ss, old);
        _glMarkListUsed(gc, list->name);
        ListScanSummary summary{};
        _glScanList(gc, list, &summary);
        // The flags are copied once, but the counts are read afresh before each pass, since
        // earlier passes receive the summary and may change them.
        const uint32_t passes = summary.flags;
        if ((passes & PASS_STRIPIFY) && summary.beginCount != 0)
            StripifyList(gc, list, &summary);
        if ((passes & PASS_BEGIN_END_TO_ARRAYS) && summary.beginCount != 0)
            _glConvertBeginEndToDrawArray(gc, list, &summary);
        if ((passes & PASS_MERGE_ARRAYS) && summary.arrayPrimitiveCount > 1)
            _glConvertDrawArrayToMulti(gc, list, &summary);
        if ((passes & PASS_HW_ARRAYS) && summary.arrayPrimitiveCount != 0)
            _glConvertDrawArrayToHW(gc, list, &summary);
        if ((passes & PASS_BOUNDING_TREES) && summary.arrayPrimitiveCount != 0)
            _glInsertBoundingTrees(gc, list, &summary);
        // With both bits set, only the global box is inserted.
        if (passes & PASS_GLOBAL_BOX)
            _glInsertGlobalBoundingBox(gc, list, &summary);
        else if (passes & PASS_LOCAL_BOXES)
            _glInsertLocalBoundingBoxes(gc, list, &summary);
        _glFreeListGroups(gc, &summary);
        kxInsertList(gc, list);
        // An empty list loses its blocks but keeps its header, already inserted, so the name stays
        // in use.
        if (list->size == 0) {
            for (ListBlock* b = list->firstBlock; b;) {
                ListBlock* next = b->next;
                kxListHeapFree(ss, b);
                b = next;
            }
            list->firstBlock = list->currentBlock = nullptr;
        } else {
            _glReclaimListSpace(gc, list);
        }
    }
    l.currentList = nullptr;
    l.listWritePointer = nullptr;
    ProcTableSet& t = gc->tables;
    kxInstallProcTable(gc, t.specialistProcs, ProcSwitch::EndList);
    t.executeTable = t.specialistProcs;
}
