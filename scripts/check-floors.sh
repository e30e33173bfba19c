#!/usr/bin/env bash
# Fails on an include that runs up the floors of src/: each folder includes itself and the
# folders below it, never one above; folders on one floor may include each other. The match
# screens sit above the other screens, whose mix-ins they use. A folder of src/ that is on no
# floor fails too, so a new one is placed here first; so does an include that climbs with "../".
# docs/floors.md draws the same order.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# Lowest first; a comma joins the folders of one floor.
floors="engine platform core,flow services ui screens match app"

mapfile -d '' files < <(find src -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.inl' -o -name '*.cpp' \) -print0 | sort -z)

awk -v floors="$floors" '
BEGIN {
    count = split(floors, floor, " ")
    for (i = 1; i <= count; i++) {
        folders = split(floor[i], name, ",")
        for (j = 1; j <= folders; j++) {
            rank[name[j]] = i
        }
    }
    status = 0
}
function fail(message) {
    printf "check-floors: %s:%d: %s\n", FILENAME, FNR, message > "/dev/stderr"
    status = 1
}
FNR == 1 {
    split(FILENAME, part, "/")
    from = part[2]
    placed = from in rank
    if (!placed) {
        fail("src/" from " is on no floor; place it in scripts/check-floors.sh")
    }
}
placed && /^[ \t]*#[ \t]*include[ \t]*[<"]/ {
    path = $0
    sub(/^[ \t]*#[ \t]*include[ \t]*[<"]/, "", path)
    sub(/[>"].*$/, "", path)
    if (path ~ /(^|\/)\.\.\//) {
        fail("climbs out of its folder: " $0)
        next
    }
    target = path
    if (!sub(/\/.*$/, "", target) || !(target in rank) || rank[target] <= rank[from]) {
        next
    }
    fail("includes " target "/, which is above " from "/: " $0)
}
END {
    if (status == 0) {
        print "check-floors: every include in src/ runs down the floors"
    }
    exit status
}' "${files[@]}"
