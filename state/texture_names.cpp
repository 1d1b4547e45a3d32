/*
 * Keeps the table of texture objects that sharing contexts use together, and each context's
 * bindings to it. An object enters its hash bucket when a name is generated or first bound. From
 * then on its refCount follows the binding slots that hold it, and deletion waits for that count
 * to reach zero. Code that changes the table or the counts holds the shared record's lock for
 * writing, while queries hold it for reading. An object's own lock is taken inside the shared one.
 * At teardown the shared record must go before the context's default objects, because releasing
 * the bindings compares against them.
 */
#include "proc_functions.h"

#include "state/spin_lock.h"
#include "state/state_common.h"
#include "state/texture_names.h"

#include "core/error.h"

#include <cstdlib>

extern "C" {
// Starts at zero, as a word fresh from calloc does.
uint32_t globalTexObjectLock = 0;
}

namespace {

// Selects one of 128 chains by the low seven bits of the name: 130 & 0x7f is 2, so names 2 and 130
// share a chain.
constexpr uint32_t kBucketMask = 0x7f;

// Lock words come from the plain zero-filling allocator: running out of
// them is not an error, the object shares globalTexObjectLock instead.
uint32_t* newLockWord()
{
    // The hook, when set, can make this allocation fail by answering nonzero; the caller then sees
    // the same null as from a failed calloc.
    if (kxAllocFailHook && kxAllocFailHook(sizeof(uint32_t)))
        return nullptr;
    return static_cast<uint32_t*>(std::calloc(1, sizeof(uint32_t)));
}

// The fallback word is static storage and other objects may still be using it, so it must never
// reach free.
void freeLockWord(uint32_t* word)
{
    if (word != &globalTexObjectLock)
        std::free(word);
}

// The caller holds the shared lock, since a writer could relink the chain during the walk.
TextureObject* findTexture(TextureSharedState* shared, GLuint name)
{
    for (TextureObject* o = shared->buckets[name & kBucketMask]; o; o = o->nextInBucket)
        if (o->name == name)
            return o;
    return nullptr;
}

// The name must already be set, as it picks the bucket. Duplicates are not looked for: callers
// search first.
void linkTexture(TextureSharedState* shared, TextureObject* object)
{
    TextureObject*& head = shared->buckets[object->name & kBucketMask];
    object->nextInBucket = head;
    head = object;
}

// Walking the address of each link lets the head and a middle entry be removed by the same
// assignment. An object that is not in its chain changes nothing.
void unlinkTexture(TextureSharedState* shared, TextureObject* object)
{
    for (TextureObject** link = &shared->buckets[object->name & kBucketMask]; *link; link = &(*link)->nextInBucket)
        if (*link == object) {
            *link = object->nextInBucket;
            return;
        }
}

// The lock word goes first and the object leaves its bucket before the
// back end releases its memory.
void destroyNamed(GLContext* gc, TextureSharedState* shared, TextureObject* object)
{
    freeLockWord(object->lockWord);
    // Unlinking reads the object's name and next pointer, so it cannot follow the release of its
    // memory.
    unlinkTexture(shared, object);
    RenDestroyTextureObject(gc, object);
}

// A binding slot lets go of a named object: a deleted one goes with its
// last binding.
void dropBinding(GLContext* gc, TextureSharedState* shared, TextureObject* object)
{
    // A count of zero alone destroys nothing: a name that is merely unbound stays in the table and
    // can be bound again. Destruction unlinks, so the caller holds the shared lock for writing.
    if (--object->refCount == 0 && object->deletePending)
        destroyNamed(gc, shared, object);
}

// Dimension 0 marks a name that is reserved but not yet bound. When the back end makes no object,
// null comes back and the table is unchanged.
TextureObject* createNamed(GLContext* gc, TextureSharedState* shared, GLuint name, int dimension)
{
    TextureObject* object = RenCreateTextureObject(gc);
    if (!object)
        return nullptr;
    initTextureObject(object, name, dimension);
    linkTexture(shared, object);
    return object;
}

// The start of the calls on a list of names: none inside Begin/End; a
// negative count is an error after which the list is simply empty.
TextureSharedState* startNameList(GLContext* gc, GLsizei n)
{
    if (refusedInsideBeginEnd(gc))
        return nullptr;
    // The shared state is still returned for a negative count. With n = -1 the callers' loops on i
    // < n run zero times, so null means only that the call must stop.
    if (n < 0)
        recordError(gc, GL_INVALID_VALUE);
    return gc->textureShared.textureSharedState;
}

// Name 0 is never in the name space.
TextureObject* lookupName(TextureSharedState* shared, GLuint name)
{
    return name ? findTexture(shared, name) : nullptr;
}

// Default objects belong to the context and not to the shared table, so teardown must not release
// them as named ones.
bool isDefaultTexture(const GLContext* gc, const TextureObject* object)
{
    for (const TextureObject* d : gc->texture.defaultTextures)
        if (d == object)
            return true;
    return false;
}

}  // namespace

void initTextureObject(TextureObject* object, GLuint name, int dimension)
{
    object->name = name;
    // Both low bits start raised; out_PrioritizeTextures raises the lowest one again when a
    // priority changes.
    object->revalidate = 3;
    object->dimension = uint16_t(dimension);
    for (float& c : object->borderColor)
        c = 0.0f;
    // Filters and wraps are held as small codes, not as GL enumerants; the queries turn them back
    // through TexFilterTable and TexWrapModeTable.
    object->minFilter = 6;  // GL_NEAREST_MIPMAP_LINEAR
    object->magFilter = 1;  // GL_LINEAR
    object->wrapS = object->wrapT = object->wrapR = 0;
    object->maxLod = 1000.0f;
    object->minLod = -1000.0f;
    object->baseLevel = 0;
    object->maxLevel = 1000;
    object->priority = 1.0f;
    uint32_t* word = newLockWord();
    // After this the object has a lock word in either case, so code that locks it needs no null
    // test. Objects on the fallback word also wait for each other.
    object->lockWord = word ? word : &globalTexObjectLock;
    object->changeCount = 0;
}

// Zeroed memory gives empty buckets and a lastName of 0, so the first generated name is 1. Unlike
// an object, the record has no fallback lock: without its own word the creation fails.
TextureSharedState* _glCreateTextureSharedState(GLContext* gc)
{
    auto* shared = static_cast<TextureSharedState*>(_glCalloc(gc, 1, sizeof(TextureSharedState)));
    if (!shared)
        return nullptr;
    shared->lockWord = newLockWord();
    if (!shared->lockWord) {
        _glFree(gc, shared);
        return nullptr;
    }
    shared->shareCount = 1;
    return shared;
}

// The joining context stores the result and chooses the word it watches.
TextureSharedState* _glShareTextureSharedState(GLContext* shareGc)
{
    TextureSharedState* shared = shareGc->textureShared.textureSharedState;
    SpinWriteHold hold(shared->lockWord);
    // Counted under the write lock because another context may be leaving, and lowering the same
    // count, at this moment.
    ++shared->shareCount;
    return shared;
}

void _glFreeTextureSharedState(GLContext* gc)
{
    TextureSharedState* shared = gc->textureShared.textureSharedState;
    if (!shared)
        return;
    // Clearing the pointer first makes a second call return early.
    gc->textureShared.textureSharedState = nullptr;
    // Locked by hand instead of through a scoped hold, since the last-owner branch frees the
    // record and returns without unlocking.
    SpinLockWrite(shared->lockWord);
    if (--shared->shareCount == 0) {
        for (TextureObject*& head : shared->buckets) {
            for (TextureObject* o = head; o;) {
                // Read before the destroy call, which releases the memory holding the link.
                TextureObject* next = o->nextInBucket;
                freeLockWord(o->lockWord);
                RenDestroyTextureObject(gc, o);
                o = next;
            }
            head = nullptr;
        }
        // The record goes; its lock word is not freed with it.
        _glFree(gc, shared);
        return;
    }
    // Other contexts remain, so this one gives up its bindings, slot by slot: an object bound in
    // both units was counted twice and is dropped twice. Objects awaiting deletion may go here.
    for (TextureUnit& unit : gc->texture.textureUnits)
        for (TextureObject* object : unit.boundTexture)
            if (object && !isDefaultTexture(gc, object))
                dropBinding(gc, shared, object);
    SpinUnlockWrite(shared->lockWord);
}

void _glFreeTexObjectMachine(GLContext* gc)
{
    // Must come first: it tells default objects from named ones by the pointers that the next loop
    // clears.
    _glFreeTextureSharedState(gc);
    TextureState& t = gc->texture;
    for (TextureObject*& object : t.defaultTextures) {
        if (object) {
            freeLockWord(object->lockWord);
            RenDestroyTextureObject(gc, object);
            object = nullptr;
        }
    }
    for (TextureObject** extra : {&t.placeholderTexture, &t.extraDefaultTexture}) {
        if (*extra) {
            if ((*extra)->lockWord)
                freeLockWord((*extra)->lockWord);
            RenDestroyTextureObject(gc, *extra);
            *extra = nullptr;
        }
    }
    // The slots may still point at objects destroyed above, so they are cleared last.
    for (TextureUnit& unit : t.textureUnits)
        for (TextureObject*& slot : unit.boundTexture)
            slot = nullptr;
}

// Does not test for Begin/End; out_BindTexture does that. Every error returns before the slot or a
// count changes.
void _glBindTexture(GLContext* gc, int unit, GLenum target, GLuint texture)
{
    const int dimension = textureDimension(target);
    if (dimension == 0) {
        recordError(gc, GL_INVALID_ENUM);
        return;
    }
    TextureSharedState* shared = gc->textureShared.textureSharedState;
    SpinWriteHold hold(shared->lockWord);
    TextureObject* object;
    if (texture == 0) {
        // Dimension codes 1 to 3 index slots 0 to 2.
        object = gc->texture.defaultTextures[dimension - 1];
    } else {
        object = findTexture(shared, texture);
        // A generated name takes its dimension from its first binding. If name 5 is first bound to
        // GL_TEXTURE_2D it becomes 2, and a later bind to GL_TEXTURE_3D is an operation error.
        if (object && object->dimension == 0) {
            object->dimension = uint16_t(dimension);
        } else if (object && object->dimension != dimension) {
            recordError(gc, GL_INVALID_OPERATION);
            return;
        } else if (!object) {
            object = createNamed(gc, shared, texture, dimension);
            if (!object) {
                recordError(gc, GL_OUT_OF_MEMORY);
                return;
            }
        }
    }
    TextureObject*& slot = gc->texture.textureUnits[unit].boundTexture[dimension - 1];
    TextureObject* old = slot;
    slot = object;
    // The new object is counted before the old one is dropped. When an object awaiting deletion is
    // bound again to its own slot, the count goes 1, 2, 1; the other order would reach 0 and
    // destroy the object just bound.
    ++object->refCount;
    --gc->textureShared.ownTextureGeneration;
    if (old)
        dropBinding(gc, shared, old);
}

void out_BindTexture(GLContext* gc, GLenum target, GLuint texture)
{
    if (refusedInsideBeginEnd(gc))
        return;
    _glBindTexture(gc, gc->texture.activeTexture, target, texture);
}

void out_GenTextures(GLContext* gc, GLsizei n, GLuint* textures)
{
    TextureSharedState* shared = startNameList(gc, n);
    if (!shared)
        return;
    SpinWriteHold hold(shared->lockWord);
    // The search goes on from the last name given out, so a freed name is not handed out again
    // until the counter wraps. With lastName 7 and name 8 already taken by a direct bind, the next
    // name is 9.
    GLuint candidate = shared->lastName;
    for (GLsizei i = 0; i < n; ++i) {
        do {
            // After the largest 32-bit value the counter wraps to 0, which stands for the default
            // object, so 1 is tried instead.
            if (++candidate == 0)
                candidate = 1;
        } while (findTexture(shared, candidate));
        // A name whose object could not be made is used up all the same.
        textures[i] = createNamed(gc, shared, candidate, 0) ? candidate : 0;
    }
    shared->lastName = candidate;
}

void out_DeleteTextures(GLContext* gc, GLsizei n, const GLuint* textures)
{
    TextureSharedState* shared = startNameList(gc, n);
    if (!shared)
        return;
    SpinWriteHold hold(shared->lockWord);
    for (GLsizei i = 0; i < n; ++i) {
        // Zero and unknown names are skipped without an error. So is the second 5 in the list {5,
        // 5} once the first has destroyed the object.
        TextureObject* object = lookupName(shared, textures[i]);
        if (!object)
            continue;
        // A dimension of 0 would give slot index -1; such an object has never been bound.
        if (object->refCount != 0 && object->dimension != 0) {
            for (TextureUnit& unit : gc->texture.textureUnits) {
                TextureObject*& slot = unit.boundTexture[object->dimension - 1];
                // Only this context's slots can be emptied here; they fall back to the default
                // object of that dimension.
                if (slot == object) {
                    --object->refCount;
                    slot = gc->texture.defaultTextures[object->dimension - 1];
                    --gc->textureShared.ownTextureGeneration;
                }
            }
        }
        // Still bound in another context: the name keeps resolving to it
        // there until its last binding goes.
        if (object->refCount != 0)
            object->deletePending = 1;
        else
            destroyNamed(gc, shared, object);
    }
}

GLboolean out_IsTexture(GLContext* gc, GLuint texture)
{
    if (refusedInsideBeginEnd(gc) || texture == 0)
        return GL_FALSE;
    TextureSharedState* shared = gc->textureShared.textureSharedState;
    SpinReadHold hold(shared->lockWord);
    const TextureObject* object = findTexture(shared, texture);
    // A generated name answers false until its first binding gives it a dimension. One awaiting
    // deletion still answers true while it is bound somewhere.
    return object && object->dimension != 0 ? GL_TRUE : GL_FALSE;
}

GLboolean out_AreTexturesResident(GLContext* gc, GLsizei n, const GLuint* textures, GLboolean* residences)
{
    TextureSharedState* shared = startNameList(gc, n);
    if (!shared)
        return GL_FALSE;
    SpinReadHold hold(shared->lockWord);
    for (GLsizei i = 0; i < n; ++i) {
        TextureObject* object = lookupName(shared, textures[i]);
        if (!object) {
            recordError(gc, GL_INVALID_VALUE);
            return GL_FALSE;
        }
        GLboolean resident;
        {
            // The shared read lock keeps the object from being destroyed, since that needs the
            // write lock; this one covers the back end's look at it. The inner scope releases it
            // before the caller's array is written.
            SpinReadHold objectHold(object->lockWord);
            resident = RenIsTextureResident(gc, object);
        }
        residences[i] = resident;
        if (!resident)
            return GL_FALSE;
    }
    return GL_TRUE;
}

void out_PrioritizeTextures(GLContext* gc, GLsizei n, const GLuint* textures, const GLclampf* priorities)
{
    TextureSharedState* shared = startNameList(gc, n);
    if (!shared)
        return;
    // Reading is enough for the shared lock, as no name is added or removed; the object's own
    // write lock guards the fields that change.
    SpinReadHold hold(shared->lockWord);
    for (GLsizei i = 0; i < n; ++i) {
        TextureObject* object = lookupName(shared, textures[i]);
        // Unknown names are passed over silently, whereas out_AreTexturesResident records an error
        // for them.
        if (!object)
            continue;
        SpinWriteHold objectHold(object->lockWord);
        object->priority = clampToUnit(priorities[i]);
        object->revalidate |= 1;
        ++object->changeCount;
        BumpTextureGeneration(&shared->generation);
    }
}

void out_ActiveTextureARB(GLContext* gc, GLenum texture)
{
    if (refusedInsideBeginEnd(gc))
        return;
    // Unsigned subtraction lets one test catch both ends: GL_TEXTURE1_ARB gives 1, and an
    // enumerant below GL_TEXTURE0_ARB wraps to a huge value.
    const uint32_t unit = texture - GL_TEXTURE0_ARB;
    if (unit > 1) {
        recordError(gc, GL_INVALID_ENUM);
        return;
    }
    gc->texture.activeTexture = int(unit);
    TransformState& t = gc->transform;
    // In texture matrix mode the current stack belongs to a unit, so it must follow the switch, or
    // matrix calls would keep changing the previous unit's stack.
    if (t.matrixMode == GL_TEXTURE)
        t.currentMatrixStack = &t.textureStacks[unit];
}
