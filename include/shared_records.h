// Name spaces shared by the contexts that share lists carry a share count
// in their first word: the last context to let go releases the record.
// Creation, sharing and release all run under driverLock.
#pragma once

#include "core/error.h"

template <class Record>
Record* kxCreateShared(GLContext* gc)
{
    auto* record = static_cast<Record*>(_glCalloc(gc, 1, sizeof(Record)));
    if (record)
        record->shareCount = 1;
    return record;
}

template <class Record>
Record* kxShare(Record* record)
{
    ++record->shareCount;
    return record;
}

// Drops the context's share and clears its pointer; none is no share.
template <class Record>
void kxDropShare(GLContext* gc, Record*& record)
{
    Record* r = record;
    record = nullptr;
    if (r && --r->shareCount == 0)
        _glFree(gc, r);
}
