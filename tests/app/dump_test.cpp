/*
 * Builds a small scene in memory, turns it into JSON with dumpScene and compares keys and values
 * with what is expected; the last test goes through writeDump to a real file. Each test gets a
 * fresh fixture, so what it adds, removes or logs doesn't reach the next one. The JSON type keeps
 * insertion order and its objects compare in that order, so a reordered key fails a test just as a
 * wrong value does.
 */
#include "app/dump.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/box2d/box2d_physics.h"
#include "platform/scene.h"

namespace salvo {
namespace {

using Json = nlohmann::ordered_json;

// A behaviour with one field of every kind the visitor knows.
struct Gauge : Behaviour {
    int Hp = 3;
    // 0.1 has no exact float form: widened to double it is about 0.100000001, which would not
    // equal the 0.1 parsed in the test. The dump must give the short decimal.
    float Speed = 0.1f;
    bool Armed = true;
    std::string Label = "x2";
    ObjectRef Target;
    const Template* Prefab = nullptr;
    Vec2 Aim{1.5f, -2};
    Vec3 Home{0, 44, 1};
    std::vector<int> Rows{1, 2};
    std::vector<ObjectRef> Targets;
    std::vector<const Template*> Prefabs;
    const char* typeName() const override { return "Gauge"; }
    // The order of these calls is the order of the keys under "Gauge" in the expected JSON, so a
    // new field needs its place in both.
    void fields(FieldVisitor& v) override {
        v.field("Hp", Hp);
        v.field("Speed", Speed);
        v.field("Armed", Armed);
        v.field("Label", Label);
        v.field("Target", Target);
        v.field("Prefab", Prefab);
        v.field("Aim", Aim);
        v.field("Home", Home);
        v.field("Rows", Rows);
        v.field("Targets", Targets);
        v.field("Prefabs", Prefabs);
    }
};

class Dump : public testing::Test {
protected:
    void SetUp() override {
        Object& a = scene.create("a");
        a.setTag("Block");
        a.setPosition({1, 2, 0});
        a.setRotation({0, 0, 90});
        a.setScale({2, 2, 1});
        gauge = &a.add<Gauge>();
        Object& b = scene.create("b");
        Object& c = scene.create("c");
        // Kept so that a test can remove c while Targets still refers to it.
        gone = c.ref();
        gauge->Target = b.ref();
        gauge->Targets = {b.ref(), c.ref()};
        const Template* t = scene.addTemplate("ball", [](Object&) {});
        gauge->Prefab = t;
        gauge->Prefabs = {t, nullptr};
        scene.wakeAll();
    }
    // Gives the first object with that name. When there is none it records a failure and returns a
    // null value, and the test goes on.
    Json objectNamed(const Json& dump, const std::string& name) {
        for (const auto& o : dump["objects"])
            if (o["name"] == name) return o;
        ADD_FAILURE() << "no object " << name;
        return {};
    }
    Scene scene{makeBox2dWorld()};
    Gauge* gauge = nullptr;
    ObjectRef gone;
};

// Covers live and dead references together: c is removed and a frame run before the dump, so two
// objects remain and c's place in Targets becomes null instead of vanishing.
TEST_F(Dump, ListsObjectsWithTheirBehavioursFields) {
    gone->remove();
    scene.frame(1.0f / 60.0f);
    const Json dump = dumpScene(scene, 1);
    EXPECT_EQ(dump["frame"], 1);
    ASSERT_EQ(dump["objects"].size(), 2u);
    const Json a = objectNamed(dump, "a");
    EXPECT_EQ(a["tag"], "Block");
    EXPECT_EQ(a["active"], true);
    EXPECT_EQ(a["position"], Json::parse("[1, 2, 0]"));
    EXPECT_EQ(a["rotation"], Json::parse("[0, 0, 90]"));
    EXPECT_EQ(a["scale"], Json::parse("[2, 2, 1]"));
    const Json b = objectNamed(dump, "b");
    // The scene hands out the ids, so b's is read from the dump and spliced into the expected
    // text. Templates appear by name, and a null one as null.
    EXPECT_EQ(a["behaviours"]["Gauge"], Json::parse(R"({"Hp": 3, "Speed": 0.1, "Armed": true, "Label": "x2",
        "Target": )" + std::to_string(b["id"].get<int>()) +
                                                    R"(, "Prefab": "ball", "Aim": [1.5, -2], "Home": [0, 44, 1],
        "Rows": [1, 2], "Targets": [)" + std::to_string(b["id"].get<int>()) +
                                                    R"(, null], "Prefabs": ["ball", null]})"));
    EXPECT_TRUE(b["behaviours"].empty());
    // A part the object lacks has no key at all, not a null one.
    for (const char* part : {"text", "enabled", "tint", "velocity"}) EXPECT_FALSE(b.contains(part)) << part;
}

TEST_F(Dump, AddsTheOptionalParts) {
    Object& label = scene.create("label");
    label.setOnCanvas(true);
    label.addText().text = "Level 7";
    Object& button = scene.create("Button1");
    button.setOnCanvas(true);
    button.addRect();
    button.addButton().enabled = false;
    Object& sprite = scene.create("sprite");
    sprite.addSprite().tint = {10, 20, 30, 40};
    Object& ball = scene.create("ball");
    BodyDesc desc;
    desc.type = BodyType::Dynamic;
    desc.shapes.push_back({});
    ball.addBody(desc).setVelocity({3, -4.5f});
    // No frame runs first, so the velocity is still exactly the one set, with no physics step to
    // change it.
    const Json dump = dumpScene(scene, 0);
    EXPECT_EQ(objectNamed(dump, "label")["text"], "Level 7");
    EXPECT_EQ(objectNamed(dump, "Button1")["enabled"], false);
    EXPECT_EQ(objectNamed(dump, "sprite")["tint"], Json::parse("[10, 20, 30, 40]"));
    EXPECT_EQ(objectNamed(dump, "ball")["velocity"], Json::parse("[3, -4.5]"));
}

TEST_F(Dump, CarriesTheLogRequestsAndStore) {
    scene.log().setFrame(4);
    scene.log().service("signed in");
    scene.requests().setFrame(6);
    scene.requests().add("submitScore", {"CgkI-best", "120"});
    scene.store().setInt("LV", 12);
    scene.store().setReal("Speed", 2.5f);
    scene.store().setInt("Balls", 3);
    // Three different frame numbers (4, 6 and 7) show that log entries and requests keep their own
    // and don't take the dump's.
    const Json dump = dumpScene(scene, 7);
    EXPECT_EQ(dump["log"], Json::parse(R"([{"frame": 4, "channel": "service", "text": "signed in"}])"));
    EXPECT_EQ(dump["services"]["requests"],
              Json::parse(R"([{"kind": "submitScore", "args": ["CgkI-best", "120"], "frame": 6}])"));
    // Sorted by key, so equal stores dump as equal text.
    EXPECT_EQ(dump["store"].dump(), R"({"Balls":3,"LV":12,"Speed":2.5})");
}

// The whole key lists are compared, so an extra key fails too. The fixture's objects have no text,
// button, sprite or body, hence no optional keys.
TEST_F(Dump, KeysComeInTheDocumentedOrder) {
    const Json dump = dumpScene(scene, 0);
    std::vector<std::string> keys;
    for (auto it = dump.begin(); it != dump.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"frame", "time", "objects", "log", "services", "sounds", "store"}));
    keys.clear();
    const Json& first = dump["objects"][0];
    for (auto it = first.begin(); it != first.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys,
              (std::vector<std::string>{"id", "name", "tag", "active", "position", "rotation", "scale", "behaviours"}));
}

TEST_F(Dump, WritesAFileOrSaysWhyNot) {
    // The process id keeps test processes running at the same time out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("salvo-dump-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string error;
    const std::string path = (dir / "out.json").string();
    ASSERT_TRUE(writeDump(scene, 3, path, error)) << error;
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(Json::parse(text.str())["frame"], 3);
    // No partial file may stay behind after a successful write.
    EXPECT_FALSE(std::filesystem::exists(path + ".partial"));

    // The parent folder doesn't exist, so the write must fail and the error must contain
    // "missing", as the path does.
    EXPECT_FALSE(writeDump(scene, 3, (dir / "missing" / "out.json").string(), error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace salvo
