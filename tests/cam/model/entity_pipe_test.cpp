/*
 * Checks that an EntityPipe between the reader and a sink changes nothing that can be seen from
 * outside, whether it works on its own thread or inline. The reference is a run without the pipe.
 * One part compares whole flattenings: paths, preview, report, drawing and failure. The other puts
 * a logging sink in the flattener's place and compares the calls themselves, their order, the
 * thread they come on and the failure that ends them. The drawings are large, so that the reader
 * can be well ahead of the sink when something goes wrong.
 */
#include "cam/model/entity_pipe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cam_test_drawings.h"

namespace orvalia::cam {
namespace {

using namespace testing;

// Code 90 states the true vertex count, as the reader refuses a polyline whose count differs.
// Every third vertex, starting with the first, has a bulge of 0.25, the tangent of a quarter of
// the arc's angle, so an arc of about 56° starts there.
std::string Polyline(int vertices, std::string_view layer = "0") {
    std::string text = P("0", "LWPOLYLINE") + P("8", layer) + P("90", std::to_string(vertices));
    for (int i = 0; i < vertices; ++i) {
        text += P("10", std::to_string(i)) + P("20", std::to_string(i % 7));
        if (i % 3 == 0) text += P("42", "0.25");
    }
    return text;
}

// Many entities of every kind, a few batches of the pipe's, and a polyline longer
// than a batch's bytes.
std::string Mixture(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        // Six kinds in turn. The lines fall on multiples of 6 and alternate between layers: i = 0
        // and 12 go to OFF, which kTables hides, i = 6 and 18 to A.
        switch (i % 6) {
            case 0:
                text += LineText(n, "0", n, "5", i % 12 ? "A" : "OFF");
                break;
            case 1:
                // Between 2 and 31 vertices, so entities of quite different sizes follow one
                // another.
                text += Polyline(2 + i % 30);
                break;
            case 2:
                text += P("0", "CIRCLE") + P("8", "A") + P("10", n) + P("20", "1") + P("40", "2");
                break;
            case 3:
                text += InsertText("PART", n, "3", i % 4 ? P("50", "30") : P("41", "-1"));
                break;
            case 4:
                text += P("0", "TEXT") + P("8", "0") + P("10", n) + P("1", "t" + n);
                break;
            case 5:
                text += P("0", "HATCH") + P("8", "0") + P("10", n);
                break;
        }
    }
    return text + Polyline(5000);
}

// PART holds a line and a quarter arc on layer 0. The INSERTs of Mixture need it, so a drawing
// without this section fails at the first of them when it is flattened.
const std::string kBlocks = Section(
    "BLOCKS", BlockText("PART", "0", "0",
                        LineText("0", "0", "1", "0") + P("0", "ARC") + P("8", "0") + P("10", "0") +
                            P("20", "0") + P("40", "1") + P("50", "0") + P("51", "90")));
const std::string kTables = LayerTable(LayerEntry("A", 0, 1) + LayerEntry("OFF", 0, -1));

void ExpectTheSameEveryWay(const std::string& dxf, const FlattenRun& straight) {
    EXPECT_EQ(RunFlatten(dxf, Through::Pipe), straight);
    EXPECT_EQ(RunFlatten(dxf, Through::PipeInline), straight);
}

TEST(EntityPipe, FlattensLikeTheFlattenerAlone) {
    struct Case {
        const char* name;
        std::string dxf;
    };
    const Case cases[] = {
        {"one section", Dxf(Mixture(6000), kTables + kBlocks)},
        // Sections after the entities change the drawing: the entities before them see it as
        // it was.
        {"blocks and layers defined again between two entity sections",
         kTables + kBlocks + Section("ENTITIES", Mixture(2500)) +
             Section("BLOCKS", BlockText("PART", "0", "0", LineText("0", "0", "0", "9"))) +
             LayerTable(LayerEntry("A", 1, 1)) + Section("ENTITIES", Mixture(300)) + P("0", "EOF")},
        {"no entities", Dxf("", kTables + kBlocks)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The run without the pipe sets what is expected; the cases hold no expected paths of
        // their own.
        const FlattenRun straight = RunFlatten(c.dxf, Through::Flattener);
        // Without this check, three runs that all failed in the same way would pass as equal.
        EXPECT_EQ(straight.failure, "");
        ExpectTheSameEveryWay(c.dxf, straight);
    }
}

// PathText ends each path with one line end, so this counts the paths.
std::size_t Lines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(EntityPipe, TheFirstFailureInFileOrderGoesOnWithThePathsBeforeIt) {
    const std::string good = Mixture(2500);
    const std::string badNumber = P("0", "LINE") + P("10", "1x");
    const std::string missingBlock = InsertText("NOWHERE", "0", "0");
    FlattenReport read;
    // Measures the good part on its own: how many paths it gives and, in `read`, how much of the
    // segment limit it uses up.
    const std::size_t goodPaths =
        Lines(RunFlatten(Dxf(good, kTables + kBlocks), Through::Flattener, {}, &read).paths);
    // Room for the good entities and a few of the next ones.
    FlattenLimits tight;
    // Segments and block copies share one limit. The first copy of the good entities fits and
    // leaves 150, which the second copy soon uses up, long before the bad number at the end is
    // reached.
    tight.maxSegments = read.segments + read.blocksExpanded + 150;
    struct Case {
        const char* name;
        std::string dxf;
        std::string failure;
        FlattenLimits limits = {};
    };
    // The file cut short ends at one and a half times the length of `good` past the tables and
    // blocks. That lies beyond the INSERT of the missing block and inside the second copy of
    // `good`, so the missing block must still be reported first.
    const Case cases[] = {
        {"a reading failure", Dxf(good + badNumber + good, kTables + kBlocks), "is not a number"},
        {"a flattening failure, then a reading failure",
         Dxf(good + missingBlock + good + badNumber, kTables + kBlocks),
         "refers to the block \"NOWHERE\""},
        {"a flattening failure right before a reading failure",
         Dxf(good + missingBlock + badNumber, kTables + kBlocks),
         "refers to the block \"NOWHERE\""},
        {"a flattening failure, then a file cut short",
         (kTables + kBlocks + P("0", "SECTION") + P("2", "ENTITIES") + good + missingBlock + good)
             .substr(0, kTables.size() + kBlocks.size() + good.size() * 3 / 2),
         "refers to the block \"NOWHERE\""},
        {"the segment limit, then a reading failure",
         Dxf(good + good + badNumber, kTables + kBlocks), "expands to more than", tight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FlattenRun straight = RunFlatten(c.dxf, Through::Flattener, c.limits);
        // The leading :: is needed: inside orvalia::cam the plain name `testing` means the
        // namespace of the drawing helpers, not that of GoogleTest.
        EXPECT_THAT(straight.failure, ::testing::HasSubstr(c.failure));
        // The paths of every entity before the failure; beyond the limit, some more.
        if (c.limits.maxSegments == tight.maxSegments) {
            // The limit lies past the first copy, so paths of the second have come out before it
            // was met; how many depends on the mixture, so just the lower bound is checked.
            EXPECT_GT(Lines(straight.paths), goodPaths);
        } else {
            // Neither the entity at fault nor any after it may leave a path, though the reader may
            // have been further on by then.
            EXPECT_EQ(Lines(straight.paths), goodPaths);
        }
        EXPECT_EQ(RunFlatten(c.dxf, Through::Pipe, c.limits), straight);
        EXPECT_EQ(RunFlatten(c.dxf, Through::PipeInline, c.limits), straight);
    }
}

// What a sink is told, one call a line; each call's thread noted apart.
class CallLog final : public EntitySink {
  public:
    // An empty `failAt` throws nowhere, since no call is noted as an empty text.
    explicit CallLog(std::string failAt = "") : failAt_(std::move(failAt)) {}
    // The number of blocks shows which state of the drawing the sink was given. If the reader went
    // on to a BLOCKS section while earlier entities still waited, their lines would show a larger
    // number than in the straight run.
    void OnEntity(Entity& entity, const Drawing& drawing) override {
        Note(entity.name + " " + std::to_string(entity.line) + " " +
             std::to_string(drawing.blocks.size()));
        entity.vertices = {};  // taken: the reader resets what it finds
    }
    void BeforeChange() override { Note("before change"); }
    void Finish() override { Note("finish"); }
    std::string calls;
    std::vector<std::thread::id> threads;

  private:
    // Notes the call before it may throw, so the failing call is the last line of the log if
    // nothing follows it. The exception is a plain runtime_error, which checks that the pipe hands
    // on more than Failure.
    void Note(const std::string& call) {
        calls += call + "\n";
        threads.push_back(std::this_thread::get_id());
        if (call == failAt_) throw std::runtime_error("sink failed at " + call);
    }
    std::string failAt_;
};

// The calls a sink is told of reading `dxf` straight or through the pipe, and the failure.
struct Calls {
    std::string calls, failure;
};
Calls Told(const std::string& dxf, const std::string& failAt, bool piped, bool threaded) {
    CallLog log(failAt);
    Calls told;
    try {
        if (piped) {
            // The pipe ends with this block, so the log is read further down when no pipe can be
            // calling it.
            EntityPipe pipe(log, threaded);
            ReadDrawing(MemorySource(dxf), pipe);
        } else {
            ReadDrawing(MemorySource(dxf), log);
        }
    } catch (const std::exception& problem) {
        told.failure = problem.what();
    }
    for (const std::thread::id thread : log.threads) {
        EXPECT_EQ(thread, log.threads.front());
        // The caller's own thread is expected for the straight and the inline run, and another one
        // for the threaded pipe. This holds for each call, including "before change" and "finish".
        EXPECT_EQ(thread == std::this_thread::get_id(), !(piped && threaded));
    }
    told.calls = log.calls;
    return told;
}

TEST(EntityPipe, EveryCallComesInOrderOnOneThreadOfItsOwn) {
    const std::string dxf = Section("ENTITIES", Mixture(3000)) + kBlocks +
                            Section("ENTITIES", Mixture(10)) + Section("OBJECTS", "") +
                            P("0", "EOF");
    // The straight run also supplies the names of the calls to fail at, so the cases below need no
    // fixed line numbers.
    const std::string all = Told(dxf, "", false, false).calls;
    ASSERT_THAT(all, ::testing::HasSubstr("\nbefore change\n"));
    ASSERT_THAT(all, ::testing::EndsWith("\nfinish\n"));
    const std::string first = all.substr(0, all.find('\n'));
    // Drops the "finish" line and the line end before it, so that the text after the last
    // remaining line end is the call for the last entity.
    const std::string entities = all.substr(0, all.size() - std::string("finish\n").size() - 1);
    const std::string last = entities.substr(entities.rfind('\n') + 1);
    struct Case {
        const char* name;
        std::string dxf;
        std::string failAt;
        std::string failure;
    };
    // In the third case the reading fails first and the sink then fails in Finish. The expected
    // text says that Finish is called after a reading failure too and that its own failure is the
    // one to come out.
    const Case cases[] = {
        {"the whole drawing", dxf, "", ""},
        {"a reading failure", dxf.substr(0, dxf.size() / 2) + P("10", "x"), "", "is not a number"},
        {"the sink's failure before the reading's", dxf.substr(0, dxf.size() / 2) + P("10", "x"),
         "finish", "sink failed at finish"},
        {"the sink's failure at the first entity", dxf, first, "sink failed at " + first},
        {"the sink's failure at the last entity", dxf, last, "sink failed at " + last},
        {"the sink's failure before a change", dxf, "before change",
         "sink failed at before change"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Calls straight = Told(c.dxf, c.failAt, false, false);
        EXPECT_THAT(straight.failure, ::testing::HasSubstr(c.failure));
        // Each text contains the empty one, so the check above proves nothing for a case that
        // should succeed.
        if (c.failure.empty()) {
            EXPECT_EQ(straight.failure, "");
        }
        for (const bool threaded : {true, false}) {
            const Calls piped = Told(c.dxf, c.failAt, true, threaded);
            EXPECT_EQ(piped.calls, straight.calls);
            EXPECT_EQ(piped.failure, straight.failure);
        }
    }
}

}  // namespace
}  // namespace orvalia::cam
