#!/usr/bin/env bash
# Requests per second of plastinka-service under wrk on 127.0.0.1, against
# the goal of 1 000 small requests per second. Bounded: each run lasts
# DURATION seconds (default 5) and the whole script is killed after 120 s.
#   bench/service/load.sh [path/to/plastinka-service]
set -euo pipefail

binary=${1:-build-bench/service/plastinka-service}
duration=${DURATION:-5}
command -v wrk >/dev/null || { echo "load.sh: wrk is missing (apt-get install wrk)" >&2; exit 1; }
[ -x "$binary" ] || { echo "load.sh: no service binary at $binary" >&2; exit 1; }

data=$(mktemp -d)
out=$(mktemp)
"$binary" --data "$data" --seed demo --admin >"$out" 2>/dev/null &
pid=$!
cleanup() { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$data" "$out"; }
trap cleanup EXIT

for _ in $(seq 100); do grep -q '^listening on ' "$out" && break; sleep 0.1; done
url=$(sed -n 's/^listening on //p' "$out")
[ -n "$url" ] || { echo "load.sh: the service did not start" >&2; exit 1; }

token() { curl -sf --max-time 30 "$url/_admin/token?user_id=$1" | sed 's/.*"access_token":"\([0-9a-f]*\)".*/\1/'; }
curl -sf --max-time 30 -X POST -d '' "$url/_admin/populate?user_id=2&count=10000" >/dev/null
demo=$(token 1)
bulk=$(token 2)

measure() {  # name path connections
    local rps
    rps=$(wrk -t2 -c"$3" -d"${duration}s" --timeout 5s "$url$2" | sed -n 's/^Requests\/sec: *//p')
    awk -v n="$1" -v r="$rps" 'BEGIN { printf "%-34s %12.0f req/s   goal %6d   ratio %6.2f\n", n, r, 1000, r / 1000 }' 
}

echo "plastinka-service at $url, wrk for ${duration}s per line, 2 threads"
measure "getProfiles (16 connections)" "/method/getProfiles?uid=1&access_token=$demo" 16
measure "audio.getAlbums (16 connections)" "/method/audio.getAlbums?access_token=$demo" 16
measure "audio.get 40 records (16 conn.)" "/method/audio.get?access_token=$demo" 16
measure "blank page (4 connections)" "/blank.html" 4
start=$(date +%s%N)
curl -sf --max-time 30 -o /dev/null "$url/method/audio.get?uid=2&access_token=$bulk"
end=$(date +%s%N)
awk -v ns="$((end - start))" 'BEGIN { printf "%-34s %12.1f ms      goal %6d   ratio %6.2f\n", "audio.get 10 000 records (curl)", ns / 1e6, 50, ns / 5e7 }' 
