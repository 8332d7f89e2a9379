#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A scene without easing exports to SVG and Lottie byte for byte as before easing
# was carried: the examples, and the eased fixture with its Easing lines taken out,
# over the whole range and over frames 20 to 70 at another rate and loop count,
# against the digests of the files tweenly wrote then.
#
#   unchanged_test.sh <source root> <tweenly>
set -euo pipefail
source_root=$(cd "${1:?usage: unchanged_test.sh <source root> <tweenly>}" && pwd)
tweenly=${2:?usage: unchanged_test.sh <source root> <tweenly>}
work=$(mktemp -d "${TMPDIR:-/tmp}/tweenly-unchanged-XXXXXX")
trap 'rm -rf "$work"' EXIT

cd "$work"
for example in walk star bounce heavy; do cp "$source_root/examples/$example.obs" .; done
grep -v '^Easing:' "$source_root/tests/vector/eased.obs" >eased-plain.obs
for scene in walk star bounce heavy eased-plain; do
  "$tweenly" export "$scene.obs" "$scene.svg" >/dev/null
  "$tweenly" export "$scene.obs" "$scene.json" >/dev/null
  "$tweenly" export --fps 10 --loop 2 --frames 20 70 "$scene.obs" "$scene-20-70.svg" >/dev/null
  "$tweenly" export --fps 10 --frames 20 70 "$scene.obs" "$scene-20-70.json" >/dev/null
done
sha256sum --check --strict <<'DIGESTS'
cf40626d6306af738dc9e05ba44e7849760e1985ba7465b615364356fdae2983  bounce-20-70.json
5b47c233d4a61fd68fa51f3f49ccf823794814f26194e25c5bb3fab4ed4577be  bounce-20-70.svg
2365688e8c4ff2d56ca0011809dc271569726c081a97d44bad376f822f90fd38  bounce.json
cea43f51727dd9e4ed5d1e0830a569514cb6b176e9f055cc80005f93398061cd  bounce.svg
a5cf7d14dc10b43b0d563ac0488adc2e45e85da86cff07d955a2d44e60fc337b  eased-plain-20-70.json
472f39fd551bf0de4e82d61d5533fbd2d78e7d3844f466ae6affa00c7231c87a  eased-plain-20-70.svg
f2a7cd254c40af916f03a2e2cc961a56aa65bb5013282e37a10dff9e15ed4286  eased-plain.json
faeac45230be036371fa1a17599c4f401818d2133a850e956b6687f1bbc60177  eased-plain.svg
a7eacc596d71562982191344d6aee9951facce531190db5949450338b95c8133  heavy-20-70.json
3be2bc3612224806b6e88f75fe8dc4aa97f3930cdd5ab3e2cc94ffb284e2064b  heavy-20-70.svg
95037c71fabac48ade1f95f93de84f9387934bf75bb17597bf4a7048d8166329  heavy.json
0d4bbb274531a2769fad9a4a1b24dba913cfed4a7ee7ca462b15d1f9a11e28b6  heavy.svg
fab99fda5c957b31974153972f37a901bba04bb15d45a71dfe66095918c4dba0  star-20-70.json
85c067862c4ea76a10af3418096d28471bbff78ba55a09ca624dbd821f39c3d2  star-20-70.svg
c22cdd5a20b3babade3f7f8d86ceba640a206eca8456a9c3aa2339b580c87420  star.json
ef9fb5c51b76adae0d18181fc950e5a735c340a405fbf08c61d5cb8e5014e94b  star.svg
cd037ef3ecb2c9e817e4b24c6f2102025e022d8b6d5d26b2c73246705f5a2a2f  walk-20-70.json
d37af7bb3c5543431fde96d38a0dc392c7ab07a7736004a7fbfc3d6741ec186c  walk-20-70.svg
bb5774b5ed812ecb5e1d19883203edcd3e682b04324d4f849df509544b347a6e  walk.json
4b51f0a92c30f24f17fd9d0753b1cdbbea41e1347a2fccc41185f7fb2f8e36d0  walk.svg
DIGESTS
