/*
 * Builds the leaderboard page as canvas objects under one root and returns that root's handle.
 * Positions are offsets from the parent, so each column carries its own title and rows. Columns
 * are placed first, then the edge of the lowest one fixes where the overflow note and the close
 * button go. Texts are copied in while building, so showing newer scores takes another call.
 */
#include "platform/offline/leaderboard_screen.h"

#include <algorithm>

#include "platform/palette.h"
#include "platform/scene.h"

namespace salvo {

namespace {

constexpr std::size_t kColumns = 3;
constexpr std::size_t kRowsShown = 9;

Object& label(Scene& scene, Object& parent, std::string name, Vec2 at, std::string text, float size, Color color,
              bool bold = false) {
    Object& o = scene.create(std::move(name), parent.ref());
    o.setLocalPosition({at.x, at.y, 0});
    o.addRect({{280, size + 8}});
    TextLabel t;
    t.text = std::move(text);
    t.size = size;
    t.color = color;
    t.bold = bold;
    o.addText(std::move(t));
    return o;
}

}  // namespace

ObjectRef buildLeaderboardScreen(Scene& scene, const std::vector<ScreenBoard>& boards, std::function<void()> close) {
    Object& root = scene.create("LeaderboardScreen");
    root.setOnCanvas(true);
    root.keepAlive = true;
    root.addRect({{scene.canvas().width, scene.canvas().height}});
    root.addPanel({palette::kCover, true, 0});

    // Held upright the columns go two to a row, and the title stays below the banner's strip.
    const bool tall = scene.canvas().portrait();
    const std::size_t perRow = tall ? 2 : kColumns;
    label(scene, root, "LeaderboardTitle", {0, tall ? 470.0f : 262.0f}, "LEADERBOARDS", 40, palette::kInk, true);

    const std::size_t shown = std::min(boards.size(), kColumns);
    if (boards.empty())
        label(scene, root, "LeaderboardEmpty", {0, 60}, "This game has no leaderboards", 28, palette::kMuted);
    for (std::size_t i = 0; i < shown; ++i) {
        const ScreenBoard& b = boards[i];
        // An incomplete last row is centred by its own count. With three boards held upright, the
        // third has row 1, inRow 1 and x 0; side by side the three sit at -380, 0 and 380.
        const std::size_t row = i / perRow, inRow = std::min(perRow, shown - row * perRow);
        const float x = (static_cast<float>(i % perRow) - (static_cast<float>(inRow) - 1) / 2) * (tall ? 350 : 380);
        const float y = tall ? 200 - 460 * static_cast<float>(row) : -20;
        Object& column = scene.create("LeaderboardColumn", root.ref());
        column.setLocalPosition({x, y, 0});
        column.addRect({{tall ? 340.0f : 350.0f, 440}});
        column.addPanel({palette::kCard, false, palette::kCardRadius});
        label(scene, column, "LeaderboardName", {0, 185}, b.title, 28, palette::kGold, true);
        if (b.rows.empty()) label(scene, column, "LeaderboardRow", {0, 120}, "No scores yet", 22, palette::kMuted);
        // Nine rows fit: the last lies at 130 - 320 = -190, inside the column's lower edge at
        // -220.
        for (std::size_t r = 0; r < std::min(b.rows.size(), kRowsShown); ++r) {
            const Color c = b.rows[r].mine ? palette::kTeal : palette::kInk;
            label(scene, column, "LeaderboardRow", {0, 130 - 40.0f * static_cast<float>(r)}, b.rows[r].text, 22, c,
                  b.rows[r].mine);
        }
    }
    // Under the lowest row of columns.
    const std::size_t rows = std::max<std::size_t>(1, (shown + perRow - 1) / perRow);
    // 220 is half the column height. Three boards held upright fill two rows, giving 200 - 460 -
    // 220 = -480; with no boards one row is still assumed, so the button keeps its place.
    const float bottom = (tall ? 200 - 460 * static_cast<float>(rows - 1) : -20) - 220;
    // Boards past kColumns are only counted: five boards show three columns and "+2 more".
    if (boards.size() > shown)
        label(scene, root, "LeaderboardMore", {0, bottom - 15}, "+" + std::to_string(boards.size() - shown) + " more",
              22, palette::kMuted);

    Object& button = scene.create("LeaderboardClose", root.ref());
    button.setLocalPosition({0, bottom - 70, 0});
    button.addRect({{200, 60}});
    button.addImage({palette::kButtonPicture, palette::kSlate});
    Button b;
    b.onClick = std::move(close);
    button.addButton(std::move(b));
    label(scene, button, "LeaderboardCloseLabel", {0, 0}, "CLOSE", 26, palette::kInk, true);
    return root.ref();
}

}  // namespace salvo
