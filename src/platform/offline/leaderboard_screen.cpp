#include "platform/offline/leaderboard_screen.h"

#include <algorithm>

#include "platform/palette.h"
#include "platform/scene.h"

namespace salvo {

namespace {

constexpr std::size_t kColumns = 3;
constexpr std::size_t kRowsShown = 9;

// The renderer wraps a text at its rect's width: each label is as wide as what it stands in.
Object& label(Scene& scene, Object& parent, std::string name, Vec2 at, float width, std::string text, float size,
              Color color, bool bold = false) {
    Object& o = scene.create(std::move(name), parent.ref());
    o.setLocalPosition({at.x, at.y, 0});
    o.addRect({{width, size + 8}});
    TextLabel t;
    t.text = std::move(text);
    t.size = size;
    t.color = color;
    t.bold = bold;
    o.addText(std::move(t));
    return o;
}

}  // namespace

ObjectRef buildLeaderboardScreen(Scene& scene, const std::vector<ScreenBoard>& boards, std::function<void()> close,
                                 const std::string& notice, bool outsideGame) {
    Object& root = outsideGame ? scene.createOutsideGame("LeaderboardScreen") : scene.create("LeaderboardScreen");
    root.setOnCanvas(true);
    root.keepAlive = true;
    const float width = scene.canvas().width;
    root.addRect({{width, scene.canvas().height}});
    root.addPanel({palette::kCover, true, 0});

    // Held upright the columns go two to a row, and the title stays below the banner's strip.
    const bool tall = scene.canvas().portrait();
    const std::size_t perRow = tall ? 2 : kColumns;
    const float columnWidth = tall ? 340.0f : 350.0f;
    // Upright on a phone the canvas is about two units a CSS pixel: rows 12 pixels high, CLOSE a finger's size.
    const float rowText = tall ? 24.0f : 22.0f;
    label(scene, root, "LeaderboardTitle", {0, tall ? 530.0f : 276.0f}, width - 80, "LEADERBOARDS", 40, palette::kInk,
          true);
    // Two lines of room between the title and the columns, held upright where the notice wraps.
    if (!notice.empty()) {
        Object& n = label(scene, root, "LeaderboardNotice", {0, tall ? 462.0f : 230.0f}, width - 80, notice,
                          tall ? 24.0f : 18.0f, palette::kGold);
        n.rect()->size.y = tall ? 64 : 26;
    }

    const std::size_t shown = std::min(boards.size(), kColumns);
    if (boards.empty() && notice.empty())
        label(scene, root, "LeaderboardEmpty", {0, 60}, width - 80, "This game has no leaderboards", 28,
              palette::kMuted);
    for (std::size_t i = 0; i < shown; ++i) {
        const ScreenBoard& b = boards[i];
        const std::size_t row = i / perRow, inRow = std::min(perRow, shown - row * perRow);
        const float x = (static_cast<float>(i % perRow) - (static_cast<float>(inRow) - 1) / 2) * (tall ? 350 : 380);
        const float y = tall ? 200 - 460 * static_cast<float>(row) : -20;
        Object& column = scene.create("LeaderboardColumn", root.ref());
        column.setLocalPosition({x, y, 0});
        column.addRect({{columnWidth, 440}});
        column.addPanel({palette::kCard, false, palette::kCardRadius});
        const float inside = columnWidth - 32;
        label(scene, column, "LeaderboardName", {0, 185}, inside, b.title, 28, palette::kGold, true);
        if (b.rows.empty())
            label(scene, column, "LeaderboardRow", {0, 120}, inside, "No scores yet", rowText, palette::kMuted);
        for (std::size_t r = 0; r < std::min(b.rows.size(), kRowsShown); ++r) {
            const Color c = b.rows[r].mine ? palette::kTeal : palette::kInk;
            label(scene, column, "LeaderboardRow", {0, 130 - 40.0f * static_cast<float>(r)}, inside, b.rows[r].text,
                  rowText, c, b.rows[r].mine);
        }
    }
    // Under the lowest row of columns.
    const std::size_t rows = std::max<std::size_t>(1, (shown + perRow - 1) / perRow);
    const float bottom = (tall ? 200 - 460 * static_cast<float>(rows - 1) : -20) - 220;
    if (boards.size() > shown)
        label(scene, root, "LeaderboardMore", {0, bottom - 15}, width - 80,
              "+" + std::to_string(boards.size() - shown) + " more", rowText, palette::kMuted);

    Object& button = scene.create("LeaderboardClose", root.ref());
    button.setLocalPosition({0, bottom - (tall ? 84.0f : 70.0f), 0});
    button.addRect({tall ? Vec2{240, 92} : Vec2{200, 60}});
    button.addImage({palette::kButtonPicture, palette::kSlate});
    Button b;
    b.onClick = std::move(close);
    button.addButton(std::move(b));
    label(scene, button, "LeaderboardCloseLabel", {0, 0}, 180, "CLOSE", 26, palette::kInk, true);
    return root.ref();
}

}  // namespace salvo
