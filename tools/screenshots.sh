#!/usr/bin/env bash
# Makes the pictures in docs/ again: headless runs of the game with fixed seeds, input scripts and
# stores made for them in a temporary folder. Usage: bash tools/screenshots.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
bash tools/deps.sh
if ! command -v sqlite3 >/dev/null; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq sqlite3
fi
bash tools/build.sh "$build" >/dev/null
salvo=$(realpath "$build")/salvo
docs=$(pwd)/docs
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# store FILE ROW...: a store file holding the given rows, each "key type value".
store() {
  local file=$1 sql
  shift
  sql="CREATE TABLE kv (key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL CHECK (type IN ('int','real')), value NUMERIC NOT NULL);"
  for row in "$@"; do
    read -r key type value <<<"$row"
    sql+="INSERT INTO kv VALUES ('$key', '$type', $value);"
  done
  sqlite3 "$file" "PRAGMA journal_mode=WAL;" "$sql" >/dev/null
}

# board FIRST_X LAST_X LEVEL: saved-board rows for the columns FIRST_X..LAST_X, in a fixed
# pattern: about half the cells hold a block of up to LEVEL hit points, one a pickup per column.
board() {
  local x y n
  for ((x = $1; x <= $2; x += 4)); do
    for ((y = -20; y <= 20; y += 4)); do
      n=$(((x * 7 + y * 3 + 200) % 11))
      if ((n == 3)); then
        echo "X${x}Y${y} int -1"
      elif ((n > 5)); then
        echo "X${x}Y${y} int $((1 + (x + 2 * y + 60) % $3))"
      fi
    done
  done
}

# shot NAME ARGS...: one headless run; the picture is docs/NAME.png.
shot() {
  local name=$1
  shift
  "$salvo" --headless --seed 7 --screenshot "$docs/$name.png" "$@" >/dev/null
  echo "docs/$name.png"
}

played=("0 int 1" "1 int 1" "3 int 1" "Bgm int 1" "Size real 0.25" "TopScore real 14" "3L02Doyoulikethisgame real 0")

# The title, on a first run.
shot title --frames 75 --store title.sqlite

# A game in progress, resumed from its saved board (the title opens over it; PLAY goes back to
# it): both boosters taken (each shows its video first), then a volley.
mapfile -t rows < <(board 12 40 9)
store game.sqlite "${played[@]}" "LV int 9" "Balls int 12" "${rows[@]}"
cp game.sqlite pause.sqlite
cp game.sqlite size.sqlite
cp game.sqlite video.sqlite
cp game.sqlite aim.sqlite
cp game.sqlite refused.sqlite
cp game.sqlite juice.sqlite
cp game.sqlite resume.sqlite
cat >game.txt <<'SCRIPT'
40 click Play4L
60 click atkx2
280 click sx2
500 press Button1
502 drag -8 -4
504 drag -8 -4
506 drag -6 -3
508 release
SCRIPT
shot ingame --frames 580 --store game.sqlite --script game.txt
shot video --frames 120 --store video.sqlite --script game.txt
# Aiming on the same board: a drag down and to the left, then one the pad does not take.
printf '40 click Play4L\n60 press Button1\n62 drag -6 -3\n64 drag -6 -3\n' >aim.txt
shot aim --frames 70 --store aim.sqlite --script aim.txt
printf '40 click Play4L\n60 press Button1\n62 drag 6 4\n64 drag 6 4\n' >refused.txt
shot aim_refused --frames 70 --store refused.sqlite --script refused.txt
# A volley in full swing: hits flash, blocks burst, a pickup's +1 flies to the count.
cat >juice.txt <<'SCRIPT'
40 click Play4L
60 press Button1
62 drag -8 -4
64 drag -8 -4
66 drag -6 -3
68 release
SCRIPT
shot juice --frames 160 --store juice.sqlite --script juice.txt
# The title over the saved game: PLAY says it resumes.
shot title_resume --frames 75 --store resume.sqlite
printf '40 click Play4L\n60 click Stop\n' >pause.txt
shot pause --frames 80 --store pause.sqlite --script pause.txt
printf '40 click Play4L\n60 click BSize\n' >size.txt
shot size --frames 80 --store size.sqlite --script size.txt

# The first game over of an install: the last saved column is one sweep from the game-over line.
mapfile -t rows < <(board 0 28 6)
store over.sqlite "0 int 1" "Bgm int 1" "TopScore real 11" "LV int 11" "Balls int 2" "X0Y0 int 4" "${rows[@]}"
cat >over.txt <<'SCRIPT'
40 click Play4L
60 press Button1
62 drag -10 -8
64 drag -10 -8
66 release
SCRIPT
cp over.sqlite danger.sqlite
cp over.sqlite hold.sqlite
shot gameover --frames 440 --store over.sqlite --script over.txt
# The same board before the volley: a block stands one advance from the line.
printf '40 click Play4L\n' >danger.txt
shot danger --frames 70 --store danger.sqlite --script danger.txt
# The moment after the loss: the board held, the block that crossed flashing, the card not in yet.
shot gameover_hold --frames 365 --store hold.sqlite --script over.txt

# The skin screen with a few skins won.
store skins.sqlite "0 int 1" "1 int 1" "3 int 1" "5 int 1" "SpriteS int 3"
printf '40 click Skins\n' >skins.txt
shot skins --frames 70 --store skins.sqlite --script skins.txt

# The leaderboard after the bot has played as three players, each on a store of its own that
# shares the one leaderboard file.
board_file=player.sqlite.leaderboards.sqlite
seed=11
for who in "Player offline-player-1" "Ada ada-1" "Kai kai-1"; do
  read -r name id <<<"$who"
  printf '{"signin": {"offline": {"display_name": "%s", "player_id": "%s"}}}' "$name" "$id" >"$name.json"
  rm -f player.sqlite player.sqlite-wal player.sqlite-shm
  "$salvo" --headless --seed $seed --autoplay --frames 9000 --store player.sqlite --settings "$name.json" >/dev/null
  seed=$((seed + 12))
done
rm -f player.sqlite player.sqlite-wal player.sqlite-shm
printf '60 click m_nativeUI\n' >ranks.txt
shot leaderboard --frames 75 --store player.sqlite --script ranks.txt

# Held upright (a window taller than wide): the same states on the 720 x 1280 canvas.
mapfile -t rows < <(board 12 40 9)
for f in portrait_ingame portrait_title; do store "$f.sqlite" "${played[@]}" "LV int 9" "Balls int 12" "${rows[@]}"; done
shot portrait_ingame --window 720x1280 --frames 580 --store portrait_ingame.sqlite --script game.txt
shot portrait_title --window 720x1280 --frames 75 --store portrait_title.sqlite
mapfile -t rows < <(board 0 28 6)
store portrait_over.sqlite "0 int 1" "Bgm int 1" "TopScore real 11" "LV int 11" "Balls int 2" "X0Y0 int 4" "${rows[@]}"
shot portrait_gameover --window 720x1280 --frames 440 --store portrait_over.sqlite --script over.txt
store portrait_skins.sqlite "0 int 1" "1 int 1" "3 int 1" "5 int 1" "SpriteS int 3"
shot portrait_skins --window 720x1280 --frames 70 --store portrait_skins.sqlite --script skins.txt

# The lab: a stream of plain balls into the Hpg3 blocks, the arc shot and the paddle.
{
  echo "10 hold W 24"
  for ((f = 40; f <= 110; f += 7)); do echo "$f key T"; done
  echo "112 hold D 8"
} >lab.txt
shot lab --frames 118 --scene lab --store lab.sqlite --script lab.txt
