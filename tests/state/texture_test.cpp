// Texture names and objects, texture unit state, the image entry checks and
// the texture queries, on contexts that share a name space as list sharing
// leaves them.
#include <gtest/gtest.h>

#include "context.h"
#include "core/error.h"
#include "proc_functions.h"
#include "state/get.h"
#include "state/initial_state.h"
#include "state/matrix.h"
#include "state/texture_names.h"
#include "state/texture_unit.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

// A context's record with the state a texture call reads, sharing the name
// space of `share` when given, as creation and list sharing leave it.
struct Ctx {
    GLContext* gc = nullptr;

    // With share null the record gets a fresh name space of its own; otherwise it joins the one
    // share uses. rgba false makes a colour-index context, which differs here in the counter it
    // watches for texture changes.
    explicit Ctx(Ctx* share = nullptr, bool rgba = true)
    {
        // The zeroed memory is relied on: bind.error starts as GL_NO_ERROR, which is 0, without
        // being set.
        gc = static_cast<GLContext*>(std::calloc(1, sizeof(GLContext)));
        // -1 means outside Begin/End. The zero from calloc would not do, because GL_POINTS is 0
        // and so is itself a valid begin mode.
        gc->beginEnd.beginEndWord = -1;
        gc->visual.rgbaMode = rgba;
        gc->visual.colorIndexMode = !rgba;
        _glInitTransformState(gc);
        EXPECT_TRUE(_glInitTextureState(gc));
        gc->textureShared.textureSharedState =
            share ? _glShareTextureSharedState(share->gc) : _glCreateTextureSharedState(gc);
        TextureSharedWords& words = gc->textureShared;
        // Both counters start level with the shared generation, so whichever one is watched,
        // revalidates() is false on a new context until something changes.
        words.ownTextureGeneration = words.indexTextureGeneration = words.textureSharedState->generation;
        // An RGBA context watches the counter in the shared state, so a change by another sharing
        // context reaches it. A colour-index context watches a counter in its own record and
        // misses those.
        gc->texture.textureGeneration =
            rgba ? &words.textureSharedState->generation : &words.indexTextureGeneration;
    }
    ~Ctx()
    {
        // This has to run before the record is freed, since it finds the bindings and the share to
        // give up through gc. Contexts declared later in a test are destroyed first, so a sharing
        // context goes before the one it was made from.
        _glFreeTexObjectMachine(gc);
        std::free(gc);
    }
    // gc is owned by exactly one Ctx; a copy would free the record a second time.
    Ctx(const Ctx&) = delete;
    Ctx& operator=(const Ctx&) = delete;

    // Reads and clears the recorded error, much as glGetError does, so each check sees just what
    // happened since the previous one. A test that leaves an expected error unread would fail at
    // its next check.
    GLenum error()
    {
        GLenum e = gc->bind.error;
        gc->bind.error = GL_NO_ERROR;
        return e;
    }
    // Whether the next Begin or draw would validate the textures.
    bool revalidates() const { return *gc->texture.textureGeneration != gc->textureShared.ownTextureGeneration; }
    // Stands in for a validation: the context's own counter catches up with the one it watches.
    // Tests call it right before the step under test, so that a later revalidates() speaks of that
    // step and not of the set-up.
    void validated() { gc->textureShared.ownTextureGeneration = *gc->texture.textureGeneration; }
    // unit counts from 0 but dimension from 1, so bound(0, 2) is the 2D slot of unit 0,
    // boundTexture[1]. The defaultTextures array is indexed the same way.
    TextureObject* bound(int unit, int dimension) const
    {
        return gc->texture.textureUnits[unit].boundTexture[dimension - 1];
    }
    // The name starts at -1, so a query that writes nothing gives 0xFFFFFFFF, which matches none
    // of the names the tests expect.
    GLuint boundName(GLenum binding)
    {
        GLint name = -1;
        out_GetIntegerv(gc, binding, &name);
        return GLuint(name);
    }
};

// ---------------------------------------------------------------------------
// Names and binding

TEST(TextureNames, GeneratedNamesAreTexturesOnlyOnceBound)
{
    Ctx a;
    GLuint names[3] = {};
    out_GenTextures(a.gc, 3, names);
    EXPECT_EQ(names[0], 1u);
    EXPECT_EQ(names[1], 2u);
    EXPECT_EQ(names[2], 3u);
    // Generating only reserves the name; the object behind it is made by the first bind, and until
    // then the name does not count as a texture.
    EXPECT_FALSE(out_IsTexture(a.gc, names[1]));
    out_BindTexture(a.gc, GL_TEXTURE_2D, names[1]);
    EXPECT_TRUE(out_IsTexture(a.gc, names[1]));
    EXPECT_EQ(a.boundName(GL_TEXTURE_BINDING_2D), names[1]);
    // 0 stands for the default texture and is not a name, so the answer is no even though a
    // default is bound.
    EXPECT_FALSE(out_IsTexture(a.gc, 0));
    EXPECT_EQ(a.error(), GL_NO_ERROR);

    // A name bound without glGenTextures is made on first use and not
    // handed out again.
    out_BindTexture(a.gc, GL_TEXTURE_1D, 4);
    // The last name handed out was 3, so 4 would be next; the bind above has taken it, and the
    // search moves on to 5.
    out_GenTextures(a.gc, 1, names);
    EXPECT_EQ(names[0], 5u);
}

TEST(TextureNames, BindingZeroTakesTheContextsDefaultObjectAndLeavesTheNameSpace)
{
    Ctx a;
    // Kept as a pointer, so the check after binding 9 and then 0 proves that the very same object
    // returns and not a new one with the same initial state.
    TextureObject* initial = a.bound(0, 3);
    ASSERT_NE(initial, nullptr);
    EXPECT_EQ(initial, a.gc->texture.defaultTextures[2]);
    out_BindTexture(a.gc, GL_TEXTURE_3D, 9);
    out_BindTexture(a.gc, GL_TEXTURE_3D, 0);
    EXPECT_EQ(a.bound(0, 3), initial);
    // Walks each chain of the name space. The default objects belong to one context while the
    // chains are shared, so a default found here would be within reach of the other sharing
    // contexts.
    for (TextureObject* head : a.gc->textureShared.textureSharedState->buckets)
        for (TextureObject* o = head; o; o = o->nextInBucket)
            EXPECT_NE(o, initial);
}

TEST(TextureNames, BindingAnObjectOfAnotherDimensionIsRefused)
{
    Ctx a;
    // The first bind fixes the object's dimension at 2, and that outlasts the unbinding two lines
    // below.
    out_BindTexture(a.gc, GL_TEXTURE_2D, 7);
    TextureObject* object = a.bound(0, 2);
    out_BindTexture(a.gc, GL_TEXTURE_2D, 0);
    // Caught up after the binds that were accepted, so the last check can tell whether the refused
    // one counted as a change.
    a.validated();
    out_BindTexture(a.gc, GL_TEXTURE_1D, 7);
    EXPECT_EQ(a.error(), GL_INVALID_OPERATION);
    EXPECT_EQ(a.bound(0, 1), a.gc->texture.defaultTextures[0]);
    EXPECT_EQ(object->dimension, 2);
    // Zero is the count left by unbinding. An object that is not marked for deletion stays in the
    // name space with no bindings, and the refused bind must not add to its count.
    EXPECT_EQ(object->refCount, 0u);
    EXPECT_FALSE(a.revalidates());
}

// One refused bind. name becomes the last part of the test's name, so it must be unique in the
// table and made of letters and digits.
struct BindError {
    const char* name;
    GLenum target;
    bool insideBeginEnd;
    GLenum error;
};

class TextureBindError : public ::testing::TestWithParam<BindError> {};

TEST_P(TextureBindError, RecordsTheErrorAndBindsNothing)
{
    Ctx a;
    // Setting the begin mode puts the context inside Begin/End without sending a primitive.
    if (GetParam().insideBeginEnd)
        a.gc->beginEnd.beginMode = GL_TRIANGLES;
    out_BindTexture(a.gc, GetParam().target, 3);
    // Back outside Begin/End before asking, as out_IsTexture is not meant to be called between
    // Begin and End either.
    a.gc->beginEnd.beginEndWord = -1;
    EXPECT_EQ(a.error(), GetParam().error);
    // A bind normally makes a missing object, so the absence of name 3 shows that the target and
    // the Begin/End state are checked before that happens.
    EXPECT_FALSE(out_IsTexture(a.gc, 3));
}

// A proxy target serves for asking whether an image would fit and has no binding of its own, so it
// is refused here just like a code that is no texture target.
INSTANTIATE_TEST_SUITE_P(Texture, TextureBindError,
                         ::testing::Values(BindError{"UnknownTarget", GL_TEXTURE_ENV, false, GL_INVALID_ENUM},
                                           BindError{"ProxyTarget", GL_PROXY_TEXTURE_2D, false, GL_INVALID_ENUM},
                                           BindError{"InsideBeginEnd", GL_TEXTURE_2D, true, GL_INVALID_OPERATION}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextureNames, NamesWrapPastTheLargestToOne)
{
    Ctx a;
    // One more than 0xFFFFFFFF overflows to 0, which is the default texture's name and must not be
    // handed out, so the search continues at 1.
    a.gc->textureShared.textureSharedState->lastName = 0xFFFFFFFFu;
    out_BindTexture(a.gc, GL_TEXTURE_2D, 1);  // taken: the next free name is 2
    GLuint names[2] = {};
    out_GenTextures(a.gc, 2, names);
    EXPECT_EQ(names[0], 2u);
    EXPECT_EQ(names[1], 3u);
}

TEST(TextureNames, NegativeCountsAreRefusedAndDoNothing)
{
    Ctx a;
    // The odd starting values show whether a refused call wrote anything: 77 and 7 must still be
    // there at the end.
    GLuint names[1] = {77};
    GLboolean resident[1] = {7};
    GLclampf priority[1] = {0.5f};
    out_GenTextures(a.gc, -1, names);
    EXPECT_EQ(a.error(), GL_INVALID_VALUE);
    out_DeleteTextures(a.gc, -1, names);
    EXPECT_EQ(a.error(), GL_INVALID_VALUE);
    // A refused count still answers true here, so the answer alone does not show that the call
    // failed; the recorded error does.
    EXPECT_TRUE(out_AreTexturesResident(a.gc, -1, names, resident));
    EXPECT_EQ(a.error(), GL_INVALID_VALUE);
    out_PrioritizeTextures(a.gc, -1, names, priority);
    EXPECT_EQ(a.error(), GL_INVALID_VALUE);
    EXPECT_EQ(names[0], 77u);
    EXPECT_EQ(resident[0], 7);
}

// The stand-in back end registers no object, so none is resident: the
// first entry is written and the answer is no; a missing name is an error.
TEST(TextureNames, ResidencyStopsAtTheFirstAnswerThatIsNo)
{
    Ctx a;
    out_BindTexture(a.gc, GL_TEXTURE_2D, 1);
    out_BindTexture(a.gc, GL_TEXTURE_2D, 2);
    const GLuint names[2] = {1, 2};
    GLboolean resident[2] = {7, 7};
    EXPECT_FALSE(out_AreTexturesResident(a.gc, 2, names, resident));
    EXPECT_EQ(resident[0], GL_FALSE);
    // The second entry keeps its 7: the walk ended at the first object that was not resident, so
    // entries after a no are not to be read.
    EXPECT_EQ(resident[1], 7);
    EXPECT_EQ(a.error(), GL_NO_ERROR);

    // The name without an object comes first and the existing one second. The call records the
    // error and writes neither entry, which sets it apart from the plain no above.
    const GLuint missing[2] = {5, 1};
    resident[0] = 7;
    EXPECT_FALSE(out_AreTexturesResident(a.gc, 2, missing, resident));
    EXPECT_EQ(a.error(), GL_INVALID_VALUE);
    EXPECT_EQ(resident[0], 7);
}

TEST(TextureNames, PrioritiesAreClampedAndEverySharingContextRevalidates)
{
    Ctx a;
    Ctx b(&a);
    out_BindTexture(a.gc, GL_TEXTURE_2D, 1);
    out_BindTexture(a.gc, GL_TEXTURE_2D, 2);
    a.validated();
    const GLuint names[3] = {1, 2, 99};
    // 2.5 is clamped to 1 and -0.0 is stored as +0.0. Name 99 has no object and is passed over
    // without an error, so a list may hold names that were never bound.
    const GLclampf priorities[3] = {2.5f, -0.0f, 0.5f};
    out_PrioritizeTextures(a.gc, 3, names, priorities);
    EXPECT_EQ(a.error(), GL_NO_ERROR);
    float p = 0;
    out_GetTexParameterfv(a.gc, GL_TEXTURE_2D, GL_TEXTURE_PRIORITY, &p);
    EXPECT_EQ(p, 0.0f);
    // -0.0f compares equal to 0.0f, so the check above cannot see the sign and it is tested on its
    // own.
    EXPECT_FALSE(std::signbit(p));
    // The second context reaches the same object by its name, so it reads the clamped priority
    // that the first one stored.
    out_BindTexture(b.gc, GL_TEXTURE_2D, 1);
    out_GetTexParameterfv(b.gc, GL_TEXTURE_2D, GL_TEXTURE_PRIORITY, &p);
    EXPECT_EQ(p, 1.0f);
    // The count belongs to the object: setting the priority added one, and the binds by either
    // context added none.
    EXPECT_EQ(b.bound(0, 2)->changeCount, 1u);
    EXPECT_TRUE(a.revalidates());
    EXPECT_TRUE(b.revalidates());
}

TEST(TextureNames, ActiveUnitSelectsTheBindingsAndTheTextureMatrixStack)
{
    Ctx a;
    // In this mode the current matrix stack depends on the active unit, so switching units has to
    // move currentMatrixStack along; otherwise matrix calls would go on changing the stack of unit
    // 0.
    out_MatrixMode(a.gc, GL_TEXTURE);
    out_ActiveTextureARB(a.gc, GL_TEXTURE1_ARB);
    out_BindTexture(a.gc, GL_TEXTURE_2D, 5);
    EXPECT_EQ(a.bound(1, 2)->name, 5u);
    // Unit 0 is untouched and still holds the 2D default. The index 1 is the dimension less one,
    // not the unit.
    EXPECT_EQ(a.bound(0, 2), a.gc->texture.defaultTextures[1]);
    EXPECT_EQ(a.gc->transform.currentMatrixStack, &a.gc->transform.textureStacks[1]);

    // There are two units, so the code after GL_TEXTURE1_ARB is the first one refused, and the
    // active unit must stay as it was.
    out_ActiveTextureARB(a.gc, GL_TEXTURE0_ARB + 2);
    EXPECT_EQ(a.error(), GL_INVALID_ENUM);
    EXPECT_EQ(a.gc->texture.activeTexture, 1);
    GLint unit = 0;
    // The state keeps the unit counted from 0 while the query answers the enum, so a stored 1
    // comes back as GL_TEXTURE1_ARB.
    out_GetIntegerv(a.gc, GL_ACTIVE_TEXTURE_ARB, &unit);
    EXPECT_EQ(unit, GL_TEXTURE1_ARB);
}

// Deleting a texture bound here rebinds the default; while another
// context binds it the name keeps resolving, until that binding goes.
TEST(TextureNames, DeletedTexturesLiveUntilTheirLastBindingGoes)
{
    Ctx a;
    Ctx b(&a);
    // Unit 1 is used so that the deletion has to clear a slot outside unit 0.
    out_ActiveTextureARB(a.gc, GL_TEXTURE1_ARB);
    out_BindTexture(a.gc, GL_TEXTURE_2D, 6);
    out_BindTexture(b.gc, GL_TEXTURE_2D, 6);
    TextureObject* object = a.bound(1, 2);
    // One count for each slot that holds the object: unit 1 of the first context and unit 0 of the
    // second.
    EXPECT_EQ(object->refCount, 2u);
    a.validated();

    const GLuint name = 6;
    out_DeleteTextures(a.gc, 1, &name);
    EXPECT_EQ(a.bound(1, 2), a.gc->texture.defaultTextures[1]);
    EXPECT_TRUE(a.revalidates());
    // The deletion drops the caller's slot and takes the count from 2 to 1. With a binding left
    // the object cannot be freed, so deletePending records that the last release has to do it.
    EXPECT_EQ(object->refCount, 1u);
    EXPECT_EQ(object->deletePending, 1);
    EXPECT_TRUE(out_IsTexture(a.gc, 6)) << "still found while bound elsewhere";

    // This takes the count to 0 with the deletion pending, so the object goes. The pointer object
    // must not be read from here on.
    out_BindTexture(b.gc, GL_TEXTURE_2D, 0);
    EXPECT_FALSE(out_IsTexture(a.gc, 6)) << "gone with its last binding";
    // The old object was 2D, and a 1D bind of it would record GL_INVALID_OPERATION. The absence of
    // an error therefore proves that a new object was made.
    out_BindTexture(a.gc, GL_TEXTURE_1D, 6);
    EXPECT_EQ(a.error(), GL_NO_ERROR) << "the name is free for a new object";
}

TEST(TextureNames, ReleasingAShareDropsItsBindings)
{
    Ctx a;
    // Held by pointer so that this context can be destroyed in the middle of the test while the
    // other lives on.
    auto b = std::make_unique<Ctx>(&a);
    out_BindTexture(b->gc, GL_TEXTURE_2D, 3);
    out_BindTexture(a.gc, GL_TEXTURE_2D, 3);
    const GLuint name = 3;
    out_DeleteTextures(a.gc, 1, &name);
    EXPECT_TRUE(out_IsTexture(a.gc, 3));
    // The destructor gives up the bindings of this context. Its 2D slot was the last one holding
    // name 3, so the pending deletion completes and the name stops resolving.
    b.reset();
    EXPECT_FALSE(out_IsTexture(a.gc, 3));
    EXPECT_EQ(a.gc->textureShared.textureSharedState->shareCount, 1);
}

// A colour-index context re-validates after its own texture changes, not
// after those of the contexts it shares with.
TEST(TextureNames, ColourIndexContextsWatchTheirOwnChanges)
{
    Ctx rgba;
    Ctx index(&rgba, false);
    out_BindTexture(index.gc, GL_TEXTURE_2D, 4);
    EXPECT_TRUE(index.revalidates()) << "a bind";
    index.validated();
    out_TexParameteri(index.gc, GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    EXPECT_TRUE(index.revalidates()) << "a parameter of its own";
    index.validated();
    // Both contexts are level again, so the two checks at the end depend on nothing but the calls
    // of the RGBA context that follow.
    rgba.validated();

    // The same object is bound in both contexts, so even a change to a texture the colour-index
    // context is using does not reach its counter.
    out_BindTexture(rgba.gc, GL_TEXTURE_2D, 4);
    out_TexParameteri(rgba.gc, GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    EXPECT_TRUE(rgba.revalidates());
    EXPECT_FALSE(index.revalidates()) << "another context's change";
}

TEST(TextureNames, ContextWithoutDefaultObjectsCannotBeMade)
{
    GLContext* gc = static_cast<GLContext*>(std::calloc(1, sizeof(GLContext)));
    // Requests of exactly this size fail and others succeed, which stops the default objects from
    // being made and leaves the rest of the set-up alone.
    kxAllocFailHook = [](uint32_t bytes) { return bytes == sizeof(TextureObject); };
    EXPECT_FALSE(_glInitTextureState(gc));
    // The hook outlives the test, so it has to be cleared here, or allocations of that size in
    // later tests would fail too.
    kxAllocFailHook = nullptr;
    // The clean-up has to cope with a record whose set-up failed and which was never given a name
    // space.
    _glFreeTexObjectMachine(gc);
    std::free(gc);
}

TEST(TextureNames, ObjectsWithoutALockWordOfTheirOwnShareTheGlobalOne)
{
    Ctx a;
    // A request of four bytes is the lock word of a new object. With just that one failing, the
    // object itself is still made and falls back to the global lock.
    kxAllocFailHook = [](uint32_t bytes) { return bytes == sizeof(uint32_t); };
    out_BindTexture(a.gc, GL_TEXTURE_2D, 8);
    kxAllocFailHook = nullptr;
    EXPECT_EQ(a.error(), GL_NO_ERROR);
    EXPECT_EQ(a.bound(0, 2)->lockWord, &globalTexObjectLock);
    // Setting a parameter takes the object's lock, here the global one. It has to be 0 again
    // afterwards, because other objects without a word of their own would wait on it.
    out_TexParameteri(a.gc, GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    EXPECT_EQ(globalTexObjectLock, 0u);
}

// Runs body on a thread of its own.  A lock that is never let go (a reader
// that does not leave, a writer that waits for one) makes it spin for
// ever: after the limit the test fails by its name and the process ends,
// since a spinning thread cannot be stopped.
void withinTimeLimit(std::chrono::seconds limit, std::function<void()> body)
{
    // The task passes the end of body, or an exception thrown by it, to the future, so this thread
    // can wait with a limit and still see a failure of the body.
    std::packaged_task<void()> task(std::move(body));
    std::future<void> done = task.get_future();
    std::thread runner(std::move(task));
    if (done.wait_for(limit) != std::future_status::ready) {
        const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
        std::fprintf(stderr, "FAILED %s.%s: still running after %lld s, a spin lock was never let go\n",
                     t->test_suite_name(), t->name(), static_cast<long long>(limit.count()));
        // _Exit need not flush streams, so the message is pushed out first.
        std::fflush(stderr);
        // A normal return is not possible here: destroying a thread that was not joined calls
        // std::terminate, and running exit handlers beside a spinning thread could hang or crash.
        std::_Exit(1);
    }
    // The future may be ready a moment before the thread has ended, so the join is still needed.
    // get() then rethrows what the body threw, if anything.
    runner.join();
    done.get();
}

// Two threads with contexts sharing a name space bind, delete, prioritise
// and set parameters of the same names, and ask whether names are
// textures (the name space's reader path); the lock protocol keeps the
// counts and chains whole and every lock word ends free.
TEST(TextureNames, SharingThreadsKeepTheNameSpaceWhole)
{
    // Each thread has a context to itself, so the name space and its objects are what the two
    // contend for.
    Ctx a;
    Ctx b(&a);
    // Atomic because both threads may set it; it is read after they have been joined.
    std::atomic<bool> failed{false};
    auto work = [&](Ctx* c, unsigned seed) {
        for (int i = 0; i < 3000; ++i) {
            // A linear congruential step; the unsigned overflow is well defined. The fixed seeds
            // give each thread the same calls on each run, though not the same interleaving.
            seed = seed * 1103515245u + 12345u;
            // The upper bits choose the name, from 1 to 8, and bits from 8 up choose the call, as
            // the low bits of such a generator repeat quickly. From seed 1 the first step gives
            // 1103527590: name 7 and case 4, which asks out_IsTexture.
            const GLuint name = 1 + (seed >> 16) % 8;
            const GLclampf priority = 0.25f;
            switch ((seed >> 8) % 5) {
            case 0: out_BindTexture(c->gc, GL_TEXTURE_2D, name); break;
            case 1: out_DeleteTextures(c->gc, 1, &name); break;
            case 2: out_PrioritizeTextures(c->gc, 1, &name, &priority); break;
            case 3: out_TexParameteri(c->gc, GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, i); break;
            default: (void)out_IsTexture(c->gc, name); break;
            }
            // No call here may fail: names are never 0, binds are all 2D so dimensions cannot
            // clash, and deleting or prioritising a missing name is no error. The recorded error
            // is not cleared, so one failure stays visible.
            if (c->gc->bind.error != GL_NO_ERROR)
                failed = true;
        }
    };
    // The lambdas capture by reference. That holds because withinTimeLimit returns only after its
    // thread has been joined, and otherwise ends the process.
    withinTimeLimit(std::chrono::seconds(120), [&] {
        std::thread t1(work, &a, 1u), t2(work, &b, 2u);
        t1.join();
        t2.join();
    });
    EXPECT_FALSE(failed);
    // Every named object's count is the number of slots holding it.
    for (TextureObject* head : a.gc->textureShared.textureSharedState->buckets)
        for (TextureObject* o = head; o; o = o->nextInBucket) {
            // The threads bind to the 2D target of unit 0 alone, so one slot for each context
            // covers the possible holders and the count lies between 0 and 2.
            uint32_t slots = 0;
            for (Ctx* c : {&a, &b})
                slots += c->bound(0, 2) == o;
            EXPECT_EQ(o->refCount, slots) << "name " << o->name;
            // 0 means the lock is free; with both threads gone, any other value would be a lock
            // that was taken and not released.
            EXPECT_EQ(*o->lockWord, 0u);
        }
    EXPECT_EQ(*a.gc->textureShared.textureSharedState->lockWord, 0u);
}

// ---------------------------------------------------------------------------
// Texture parameters and environment: what is stored answers back

struct ParameterCase {
    const char* name;
    GLenum pname;
    std::vector<float> given;      // through glTexParameterfv
    std::vector<float> answer;     // glGetTexParameterfv
    std::vector<GLint> intAnswer;  // glGetTexParameteriv
    GLenum error;
};

class TextureParameter : public ::testing::TestWithParam<ParameterCase> {};

TEST_P(TextureParameter, AnswersWhatWasStoredOrRecordsTheError)
{
    const ParameterCase& p = GetParam();
    Ctx a;
    out_BindTexture(a.gc, GL_TEXTURE_2D, 1);
    a.validated();
    TextureObject* o = a.bound(0, 2);
    // -7 marks values that were not written. For an unknown pname the query may leave both before
    // and f at -7, and the check for an unchanged value still holds.
    float before[4] = {-7, -7, -7, -7};
    out_GetTexParameterfv(a.gc, GL_TEXTURE_2D, p.pname, before);
    // Drops an error the query itself may have recorded for an unknown pname, so the next check
    // sees that of the set call.
    a.error();
    out_TexParameterfv(a.gc, GL_TEXTURE_2D, p.pname, p.given.data());
    EXPECT_EQ(a.error(), p.error);
    // The bind left the object's count at 0, so one accepted set makes it 1, and a refused one
    // must leave no trace.
    EXPECT_EQ(o->changeCount, p.error ? 0u : 1u);
    EXPECT_EQ(a.revalidates(), p.error == GL_NO_ERROR);
    float f[4] = {-7, -7, -7, -7};
    GLint i[4] = {-7, -7, -7, -7};
    out_GetTexParameterfv(a.gc, GL_TEXTURE_2D, p.pname, f);
    out_GetTexParameteriv(a.gc, GL_TEXTURE_2D, p.pname, i);
    const size_t n = p.error ? 0 : p.answer.size();
    for (size_t k = 0; k < n; ++k) {
        EXPECT_EQ(f[k], p.answer[k]) << k;
        EXPECT_EQ(i[k], p.intAnswer[k]) << k;
    }
    if (p.error) {
        EXPECT_EQ(f[0], before[0]) << "unchanged";
    }
    // Checked for accepted and refused rows alike, as returning early with the lock held would
    // make the next user of the object spin.
    EXPECT_EQ(*o->lockWord, 0u);
}

// Enum codes are small enough for a float to hold exactly, so passing them through the float entry
// loses nothing.
constexpr float kLinear = float(GL_LINEAR);
// Enum values given as floats are cut to integers, so kLinear + 0.7 is taken as GL_LINEAR. Integer
// answers scale colours, 1.0 to 2147482500 and 0.5 to 1073741250, but cut other values towards
// zero: a priority of 0.75 answers 0 and a LOD of -2.9 answers -2. Refused rows leave both answers
// empty.
INSTANTIATE_TEST_SUITE_P(
    Texture, TextureParameter,
    ::testing::Values(
        ParameterCase{"MinFilterMipmap", GL_TEXTURE_MIN_FILTER, {float(GL_LINEAR_MIPMAP_NEAREST)},
                      {float(GL_LINEAR_MIPMAP_NEAREST)}, {GL_LINEAR_MIPMAP_NEAREST}, GL_NO_ERROR},
        ParameterCase{"MinFilterTruncated", GL_TEXTURE_MIN_FILTER, {kLinear + 0.7f}, {kLinear}, {GL_LINEAR},
                      GL_NO_ERROR},
        ParameterCase{"MagFilterRefusesMipmap", GL_TEXTURE_MAG_FILTER, {float(GL_LINEAR_MIPMAP_LINEAR)}, {}, {},
                      GL_INVALID_ENUM},
        ParameterCase{"WrapRMirrored", GL_TEXTURE_WRAP_R, {float(GL_MIRRORED_REPEAT_IBM)},
                      {float(GL_MIRRORED_REPEAT_IBM)}, {GL_MIRRORED_REPEAT_IBM}, GL_NO_ERROR},
        ParameterCase{"WrapSClampToBorder", GL_TEXTURE_WRAP_S, {float(0x8380)}, {float(0x8380)}, {0x8380},
                      GL_NO_ERROR},
        ParameterCase{"WrapTNoValueCode", GL_TEXTURE_WRAP_T, {0.0f}, {}, {}, GL_INVALID_ENUM},
        ParameterCase{"BorderColorClamped", GL_TEXTURE_BORDER_COLOR, {1.0f, -1.0f, 0.5f, 2.0f},
                      {1.0f, 0.0f, 0.5f, 1.0f}, {2147482500, 0, 1073741250, 2147482500}, GL_NO_ERROR},
        ParameterCase{"PriorityClampedAbove", GL_TEXTURE_PRIORITY, {3.0f}, {1.0f}, {1}, GL_NO_ERROR},
        ParameterCase{"PriorityTruncatedInIntegers", GL_TEXTURE_PRIORITY, {0.75f}, {0.75f}, {0}, GL_NO_ERROR},
        ParameterCase{"MinLodUnchecked", GL_TEXTURE_MIN_LOD, {-1000.0f}, {-1000.0f}, {-1000}, GL_NO_ERROR},
        ParameterCase{"MaxLodTruncated", GL_TEXTURE_MAX_LOD, {-2.9f}, {-2.9f}, {-2}, GL_NO_ERROR},
        ParameterCase{"BaseLevelWithoutUpperBound", GL_TEXTURE_BASE_LEVEL, {40.0f}, {40.0f}, {40}, GL_NO_ERROR},
        ParameterCase{"NegativeMaxLevel", GL_TEXTURE_MAX_LEVEL, {-1.0f}, {}, {}, GL_INVALID_VALUE},
        ParameterCase{"TextureLock", 0x8480, {1.0f}, {1.0f}, {1}, GL_NO_ERROR},
        ParameterCase{"UnknownPname", GL_TEXTURE_ENV_MODE, {0.0f}, {}, {}, GL_INVALID_ENUM}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextureParameters, ScalarFormsAndTargets)
{
    Ctx a;
    // The scalar form brings one value while the border colour takes four, so the pname has to be
    // refused before more values are read.
    out_TexParameterf(a.gc, GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, 1.0f);
    EXPECT_EQ(a.error(), GL_INVALID_ENUM) << "a vector pname";
    out_TexParameterf(a.gc, GL_TEXTURE_2D, GL_TEXTURE_PRIORITY, -0.5f);
    float p = -1;
    out_GetTexParameterfv(a.gc, GL_TEXTURE_2D, GL_TEXTURE_PRIORITY, &p);
    EXPECT_EQ(p, 0.0f);
    out_TexParameteri(a.gc, GL_PROXY_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    EXPECT_EQ(a.error(), GL_INVALID_ENUM);
    // The largest and the smallest integer. Integer colours are scaled to about -1 to 1 and then
    // clamped to 0 to 1, so these give 1 and 0. The smallest is written as a subtraction because
    // its literal would not fit an int.
    const GLint border[4] = {0x7FFFFFFF, -0x7FFFFFFF - 1, 0, 0};
    out_TexParameteriv(a.gc, GL_TEXTURE_1D, GL_TEXTURE_BORDER_COLOR, border);
    float c[4] = {};
    out_GetTexParameterfv(a.gc, GL_TEXTURE_1D, GL_TEXTURE_BORDER_COLOR, c);
    EXPECT_EQ(c[0], 1.0f);
    EXPECT_EQ(c[1], 0.0f);
    EXPECT_EQ(a.error(), GL_NO_ERROR);
}

// An answer of 0 marks a refused row; this works because no accepted row has 0 as its answer.
struct EnvCase {
    const char* name;
    GLenum pname;
    float value;
    GLint answer;  // glGetTexEnviv; 0: an error
};

class TextureEnvironment : public ::testing::TestWithParam<EnvCase> {};

TEST_P(TextureEnvironment, StoresTheCodeAndRevalidatesOnlyThisContext)
{
    const EnvCase& e = GetParam();
    Ctx a;
    Ctx b(&a);
    a.validated();
    GLint before = -7;
    // Starting from -7 in both variables keeps the comparison valid for a pname that the query
    // refuses as well, where neither is written.
    out_GetTexEnviv(a.gc, GL_TEXTURE_ENV, e.pname, &before);
    out_TexEnvf(a.gc, GL_TEXTURE_ENV, e.pname, e.value);
    GLint after = -7;
    out_GetTexEnviv(a.gc, GL_TEXTURE_ENV, e.pname, &after);
    if (e.answer) {
        EXPECT_EQ(a.error(), GL_NO_ERROR);
        EXPECT_EQ(after, e.answer);
        EXPECT_TRUE(a.revalidates());
    } else {
        EXPECT_EQ(a.error(), GL_INVALID_ENUM);
        EXPECT_EQ(after, before);
        EXPECT_FALSE(a.revalidates());
    }
    // Both contexts watch the same shared counter, so the environment change cannot have moved it.
    // It has to show up as a change of the caller's own counter instead, since the environment
    // belongs to one context and the other has nothing to redo.
    EXPECT_FALSE(b.revalidates());
}

// Scales of 2 and 4 are taken but 3 is refused. GL_SUBTRACT_ARB is a combine function and not a
// mode. The operand rows differ by argument: operand 0 of RGB takes source alpha, while operand 2
// of RGB takes source alpha and refuses source colour.
INSTANTIATE_TEST_SUITE_P(
    Texture, TextureEnvironment,
    ::testing::Values(EnvCase{"ModeCombine", GL_TEXTURE_ENV_MODE, float(GL_COMBINE_EXT), GL_COMBINE_EXT},
                      EnvCase{"ModeUnknown", GL_TEXTURE_ENV_MODE, float(GL_SUBTRACT_ARB), 0},
                      EnvCase{"CombineAlphaInterpolate", GL_COMBINE_ALPHA_EXT, float(GL_INTERPOLATE_EXT),
                              GL_INTERPOLATE_EXT},
                      EnvCase{"RgbScaleTwo", GL_RGB_SCALE_EXT, 2.0f, 2},
                      EnvCase{"RgbScaleThree", GL_RGB_SCALE_EXT, 3.0f, 0},
                      EnvCase{"AlphaScaleFour", GL_ALPHA_SCALE, 4.0f, 4},
                      EnvCase{"Source2AlphaPrimary", GL_SOURCE2_ALPHA_EXT, float(GL_PRIMARY_COLOR_EXT),
                              GL_PRIMARY_COLOR_EXT},
                      EnvCase{"Operand0RgbSourceAlpha", GL_OPERAND0_RGB_EXT, float(GL_SRC_ALPHA), GL_SRC_ALPHA},
                      EnvCase{"Operand1AlphaSourceColour", GL_OPERAND1_ALPHA_EXT, float(GL_SRC_COLOR), 0},
                      EnvCase{"Operand2RgbOnlyAlpha", GL_OPERAND2_RGB_EXT, float(GL_SRC_ALPHA), GL_SRC_ALPHA},
                      EnvCase{"Operand2RgbSourceColour", GL_OPERAND2_RGB_EXT, float(GL_SRC_COLOR), 0},
                      EnvCase{"Source3Unknown", 0x8583, float(GL_TEXTURE), 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextureEnvironment, InitialUnitsAndTheColour)
{
    Ctx a;
    for (GLenum unit : {GL_TEXTURE0_ARB, GL_TEXTURE1_ARB}) {
        out_ActiveTextureARB(a.gc, unit);
        GLint mode = 0, operand = 0;
        // The starting values are ones the initial state does not have, so a query that wrote
        // nothing would fail the checks on colour[3] and plane[0].
        float colour[4] = {-1, -1, -1, -1}, plane[4] = {};
        out_GetTexEnviv(a.gc, GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
        out_GetTexEnviv(a.gc, GL_TEXTURE_ENV, GL_OPERAND0_RGB_EXT, &operand);
        out_GetTexEnvfv(a.gc, GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, colour);
        out_GetTexGenfv(a.gc, GL_S, GL_EYE_PLANE, plane);
        EXPECT_EQ(mode, GL_MODULATE);
        EXPECT_EQ(operand, GL_SRC_COLOR);
        EXPECT_EQ(colour[3], 0.0f);
        EXPECT_EQ(plane[0], 1.0f);
        GLint gen = 0;
        out_GetTexGeniv(a.gc, GL_T, GL_TEXTURE_GEN_MODE, &gen);
        EXPECT_EQ(gen, GL_EYE_LINEAR);
    }
    // 0x7FFFFFFF becomes 1.0, which reads back as 2147482500, so integers do not survive the round
    // trip exactly. -1 becomes a tiny negative number and is clamped to 0.
    const GLint colour[4] = {0x7FFFFFFF, 0, -1, 0x3FFFFFFF};
    out_TexEnviv(a.gc, GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, colour);
    GLint back[4] = {};
    out_GetTexEnviv(a.gc, GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, back);
    EXPECT_EQ(back[0], 2147482500);
    EXPECT_EQ(back[2], 0);
    out_TexEnvf(a.gc, GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, 1.0f);
    EXPECT_EQ(a.error(), GL_INVALID_ENUM) << "a vector pname";
    // The null destination is never written, because the target is refused first.
    out_GetTexEnvfv(a.gc, GL_TEXTURE_2D, GL_TEXTURE_ENV_MODE, nullptr);
    EXPECT_EQ(a.error(), GL_INVALID_ENUM);
}

TEST(TextureValueCounts, AnswerTheValuesAPnameTakes)
{
    EXPECT_EQ(_icd_glTexParameterfv_size(0x8480), 1);
    EXPECT_EQ(_icd_glTexParameteriv_size(GL_TEXTURE_BORDER_COLOR), 4);
    // A pname that the call does not take answers -1280, a negative number that cannot be mistaken
    // for a count. GL_TEXTURE_RESIDENT can be queried but not set, and GL_TEXTURE_ENV is a target.
    EXPECT_EQ(_icd_glTexParameterfv_size(GL_TEXTURE_RESIDENT), -1280);
    EXPECT_EQ(_icd_glTexEnvfv_size(GL_TEXTURE_ENV), -1280);
    EXPECT_EQ(_icd_glTexEnviv_size(GL_OPERAND2_ALPHA_EXT), 1);
    EXPECT_EQ(_icd_glTexEnvfv_size(GL_TEXTURE_ENV_COLOR), 4);
    EXPECT_EQ(_icd_glTexGendv_size(GL_EYE_PLANE), 4);
    EXPECT_EQ(_icd_glTexGeniv_size(GL_TEXTURE_GEN_MODE), 1);
}

TEST(TextureLimits, SizesComeFromTheProxyTest)
{
    Ctx a;
    GLint size = 0, size3D = 0;
    out_GetIntegerv(a.gc, GL_MAX_TEXTURE_SIZE, &size);
    out_GetIntegerv(a.gc, GL_MAX_3D_TEXTURE_SIZE, &size3D);
    // Without texture memory to run out of, the 4096 limit decides.
    EXPECT_EQ(size, 4096);
    EXPECT_EQ(size3D, 4096);
}

// ---------------------------------------------------------------------------
// Texture image entries: the last failing check gives the code

struct ImageCase {
    const char* name;
    GLenum target;
    GLint level, internalFormat;
    GLsizei width;
    GLint border;
    GLenum format, type;
    GLenum error;
};

class TextureImage2D : public ::testing::TestWithParam<ImageCase> {};

TEST_P(TextureImage2D, RecordsTheLastFailingCheckOrHandsTheImageOn)
{
    const ImageCase& c = GetParam();
    Ctx a;
    a.validated();
    TextureObject* o = a.bound(0, 2);
    // Null pixels are allowed for a new image and leave its contents undefined, so the rows
    // exercise the checks without needing data.
    out_TexImage2D(a.gc, c.target, c.level, c.internalFormat, c.width, 4, c.border, c.format, c.type, nullptr);
    EXPECT_EQ(a.error(), c.error);
    // o is the default 2D object. An accepted row adds one to its count even where the target is
    // the proxy, and a refused row leaves it alone whichever target it names.
    EXPECT_EQ(o->changeCount, c.error ? 0u : 1u);
    EXPECT_EQ(a.revalidates(), c.error == GL_NO_ERROR);
}

// The size without its border must be a power of two: 6 - 2 x 1 = 4 passes, 6 without a border
// does not, and 2 - 2 = 0 is allowed. Where a row has several faults the later check decides, so
// an unknown format replaces the GL_INVALID_OPERATION of a packed type. A proxy image that is too
// large is no error.
INSTANTIATE_TEST_SUITE_P(
    Texture, TextureImage2D,
    ::testing::Values(
        ImageCase{"SixWideWithBorder", GL_TEXTURE_2D, 0, GL_RGBA, 6, 1, GL_RGBA, GL_UNSIGNED_BYTE, GL_NO_ERROR},
        ImageCase{"SixWideWithoutBorder", GL_TEXTURE_2D, 0, GL_RGBA, 6, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                  GL_INVALID_VALUE},
        ImageCase{"BorderOnly", GL_TEXTURE_2D, 0, 3, 2, 1, GL_RGB, GL_FLOAT, GL_NO_ERROR},
        ImageCase{"ProxyBeyond4096", GL_PROXY_TEXTURE_2D, 0, GL_RGBA8, 8192, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                  GL_NO_ERROR},
        ImageCase{"Beyond4096", GL_TEXTURE_2D, 0, GL_RGBA8, 8192, 0, GL_RGBA, GL_UNSIGNED_BYTE, GL_INVALID_VALUE},
        ImageCase{"PackedTypeWrongFormat", GL_TEXTURE_2D, 0, GL_RGB, 4, 0, GL_RGBA, GL_UNSIGNED_SHORT_5_6_5,
                  GL_INVALID_OPERATION},
        ImageCase{"PackedTypeUnknownFormatLaterWins", GL_TEXTURE_2D, 0, GL_RGB, 4, 0, GL_DEPTH_COMPONENT,
                  GL_UNSIGNED_SHORT_5_6_5, GL_INVALID_ENUM},
        ImageCase{"BitmapNotColourIndex", GL_TEXTURE_2D, 0, GL_RGB, 4, 0, GL_RGB, GL_BITMAP, GL_INVALID_ENUM},
        ImageCase{"BorderTwoWinsOverAll", GL_TEXTURE_1D, 20, 0x804e, 5, 2, GL_DEPTH_COMPONENT, GL_BITMAP,
                  GL_INVALID_VALUE},
        ImageCase{"InternalFormatRgb2", GL_TEXTURE_2D, 0, 0x804e, 4, 0, GL_RGB, GL_UNSIGNED_BYTE,
                  GL_INVALID_VALUE},
        ImageCase{"InternalFormatAfterTypeError", GL_TEXTURE_2D, 0, 0x804e, 4, 0, GL_RGB, GL_HALF_FLOAT_ARB,
                  GL_INVALID_VALUE},
        ImageCase{"NegativeLevel", GL_TEXTURE_2D, -1, GL_RGB, 4, 0, GL_RGB, GL_UNSIGNED_BYTE, GL_INVALID_VALUE},
        ImageCase{"Level13", GL_TEXTURE_2D, 13, GL_RGB, 4, 0, GL_RGB, GL_UNSIGNED_BYTE, GL_INVALID_VALUE},
        ImageCase{"YuvFormat", GL_TEXTURE_2D, 0, 0x8470, 4, 0, 0x8474, GL_UNSIGNED_BYTE, GL_NO_ERROR}),
    [](const auto& info) { return std::string(info.param.name); });

// Level 12 is the last the limits allow: a 1 x 1 image of a 4096 x 4096
// texture is taken and reaches the object; level 13 is refused above.
TEST(TextureImage, TheTopLevelIsTaken)
{
    Ctx a;
    a.validated();
    TextureObject* o = a.bound(0, 2);
    const GLubyte texel[4] = {1, 2, 3, 4};
    out_TexImage2D(a.gc, GL_TEXTURE_2D, 12, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    EXPECT_EQ(a.error(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(o->changeCount, 1u);
    EXPECT_TRUE(a.revalidates());
    GLint width = -1;
    // 4096 halved twelve times is 1, so level 12 is the 1 x 1 end of the chain. Reading its width
    // back shows that the image was stored at that level and that the query accepts it as well.
    out_GetTexLevelParameteriv(a.gc, GL_TEXTURE_2D, 12, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(a.error(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(width, 1);
}

TEST(TextureImage, OtherEntriesChecksAndZeroSizes)
{
    Ctx a;
    TextureObject* o = a.bound(0, 2);
    // A plain component count such as 3 is accepted by out_TexImage2D but not as the internal
    // format of a copy.
    out_CopyTexImage2D(a.gc, GL_TEXTURE_2D, 0, 3, 0, 0, 4, 4, 0);
    EXPECT_EQ(a.error(), GL_INVALID_VALUE) << "no component counts";
    // A width of 0 passes the checks and then ends the call early, so neither copy touches the
    // object or its count.
    out_CopyTexImage2D(a.gc, GL_TEXTURE_2D, 0, GL_RGB, 0, 0, 0, 4, 0);
    out_CopyTexSubImage2D(a.gc, GL_TEXTURE_2D, 0, 0, 0, 0, 0, 4, 0);
    EXPECT_EQ(a.error(), GL_NO_ERROR);
    EXPECT_EQ(o->changeCount, 0u) << "nothing to copy";
    out_CopyTexSubImage2D(a.gc, GL_TEXTURE_2D, 13, 0, 0, 0, 0, 4, 4);
    EXPECT_EQ(a.error(), GL_INVALID_VALUE);
    out_TexSubImage2D(a.gc, GL_PROXY_TEXTURE_2D, 0, 0, 0, 4, 4, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(a.error(), GL_INVALID_ENUM);
    // The whole image has to exist before the part of it is replaced, so the order of these two
    // calls matters. Each adds one to the count of the 3D default.
    out_TexImage3D(a.gc, GL_TEXTURE_3D, 0, GL_RGB, 4, 4, 4, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    out_TexSubImage3D(a.gc, GL_TEXTURE_3D, 0, 0, 0, 0, 4, 4, 4, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(a.error(), GL_NO_ERROR);
    EXPECT_EQ(a.bound(0, 3)->changeCount, 2u);
    // Both compressed-texture entries do nothing at all: senseless arguments, given inside
    // Begin/End, record no error.
    a.gc->beginEnd.beginMode = GL_POINTS;
    out_CompressedTexImage2DARB(a.gc, 0, 99, 0, -1, -1, 9, -1, nullptr);
    out_GetCompressedTexImageARB(a.gc, 0, 0, nullptr);
    a.gc->beginEnd.beginEndWord = -1;
    EXPECT_EQ(a.error(), GL_NO_ERROR);
    GLubyte pixels[4];
    // A null destination is reported as GL_INVALID_VALUE instead of being written through.
    out_GetTexImage(a.gc, GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(a.error(), GL_INVALID_VALUE);
    // Texture images cannot be read back as colour indices. The call is refused, so pixels is
    // never filled and must not be read.
    out_GetTexImage(a.gc, GL_TEXTURE_2D, 0, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, pixels);
    EXPECT_EQ(a.error(), GL_INVALID_ENUM);
    // Level 13 lies past the last level, 12. In this call and the next the null destination does
    // no harm, because the refusal comes before anything is written.
    out_GetTexLevelParameterfv(a.gc, GL_TEXTURE_2D, 13, GL_TEXTURE_WIDTH, nullptr);
    EXPECT_EQ(a.error(), GL_INVALID_VALUE);
    out_GetTexLevelParameterfv(a.gc, GL_TEXTURE_2D, 0, GL_TEXTURE_BORDER_COLOR, nullptr);
    EXPECT_EQ(a.error(), GL_INVALID_ENUM);
}

}  // namespace
