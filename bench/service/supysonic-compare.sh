#!/usr/bin/env bash
# The same Subsonic calls against plastinka-service and Debian's supysonic (a
# Subsonic server in Python) serving one folder of N small tagged MP3s
# (default 2 000: supysonic's own scan reads about 25 files a second here, so
# 100 000 would take over an hour). Prints each server's times, resident
# memory and the ratio. Debian's /usr/bin/python3 runs the helpers.
#   bench/service/supysonic-compare.sh BUILD [N]
set -euo pipefail
build=${1:?usage: $0 BUILD [N]}
n=${2:-2000}
service=$(realpath "$build/service/plastinka-service")
command -v supysonic-server >/dev/null || { echo "supysonic is not installed (scripts/setup)"; exit 1; }
/usr/bin/python3 -c "import waitress" 2>/dev/null || { echo "python3-waitress is missing (scripts/setup)"; exit 1; }
work=$(mktemp -d /tmp/supysonic-compare.XXXXXX)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT

# The folder: one second of a real MP3 behind N different ID3v2.3 tags, in
# 50 files per artist and 10 per album.
sox -n -r 44100 -c 1 -b 16 "$work/tone.wav" synth 1 sine 440
lame --quiet "$work/tone.wav" "$work/tone.mp3"
/usr/bin/python3 - "$work/tone.mp3" "$work/music" "$n" <<'PY'
import os, sys
audio = open(sys.argv[1], "rb").read()
root, n = sys.argv[2], int(sys.argv[3])
def frame(name, text):
    body = b"\x03" + text.encode()
    return name.encode() + len(body).to_bytes(4, "big") + b"\0\0" + body
for i in range(n):
    artist, album = i // 50, i // 10
    folder = f"{root}/Artist {artist}/Album {album}"
    os.makedirs(folder, exist_ok=True)
    frames = (frame("TPE1", f"Artist {artist}") + frame("TIT2", f"Song {i} of the night") +
              frame("TALB", f"Album {album}") + frame("TRCK", str(i % 10 + 1)))
    size = len(frames)
    syncsafe = bytes([(size >> 21) & 0x7F, (size >> 14) & 0x7F, (size >> 7) & 0x7F, size & 0x7F])
    with open(f"{folder}/{i % 10}.mp3", "wb") as f:
        f.write(b"ID3\x03\x00\x00" + syncsafe + frames + audio)
PY

free_port() { /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
wait_ping() {
  for _ in $(seq 1 300); do
    curl -sf "http://127.0.0.1:$1/rest/ping.view?u=bench&p=benchpass&v=1.16.1&c=b" >/dev/null && return 0
    sleep 0.2
  done
  echo "server on port $1 did not start"; exit 1
}

# plastinka-service
echo benchpass > "$work/password"
"$service" --data "$work/plastinka" --add-user bench --password-file "$work/password" >/dev/null
pport=$(free_port)
start=$(date +%s.%N)
"$service" --data "$work/plastinka" --library "$work/music" --owner bench --port "$pport" \
  >"$work/plastinka.out" 2>"$work/plastinka.err" &
pids+=($!); ppid_=$!
wait_ping "$pport"
pscan=$(echo "$(date +%s.%N) - $start" | bc)

# supysonic: its own database and scan, then its server under waitress
mkdir -p "$work/supy"
cat >"$work/supy/supysonic.conf" <<CONF
[base]
database_uri = sqlite:///$work/supy/supysonic.db
[webapp]
cache_dir = $work/supy/cache
log_level = WARNING
CONF
cd "$work/supy"
supysonic-cli user add bench -p benchpass >/dev/null
supysonic-cli folder add music "$work/music" >/dev/null
start=$(date +%s.%N)
supysonic-cli folder scan music >/dev/null 2>&1
sscan=$(echo "$(date +%s.%N) - $start" | bc)
sport=$(free_port)
supysonic-server -S waitress -h 127.0.0.1 -p "$sport" >"$work/supy.out" 2>&1 &
pids+=($!); spid=$!
wait_ping "$sport"
cd - >/dev/null

/usr/bin/python3 - "$n" "$pport" "$ppid_" "$pscan" "$sport" "$spid" "$sscan" <<'PY'
import http.client, json, statistics, sys, time
n = int(sys.argv[1])
servers = [("plastinka", int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])),
           ("supysonic", int(sys.argv[5]), int(sys.argv[6]), float(sys.argv[7]))]
auth = "u=bench&p=benchpass&v=1.16.1&c=bench&f=json"
def rss_mb(pid):
    # The server and its children (a launcher script may run the real one).
    total, todo = 0, [pid]
    while todo:
        p = todo.pop()
        try:
            for line in open(f"/proc/{p}/status"):
                if line.startswith("VmRSS:"): total += int(line.split()[1])
            todo += [int(c) for c in open(f"/proc/{p}/task/{p}/children").read().split()]
        except OSError:
            pass
    return total / 1024
results = {}
for name, port, pid, scan in servers:
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=120)
    def ask(call, query):
        conn.request("GET", f"/rest/{call}.view?{auth}&{query}")
        body = conn.getresponse().read()
        answer = json.loads(body)["subsonic-response"]
        if answer.get("status") != "ok": raise SystemExit(f"{name} {call}?{query}: {answer}")
        return answer
    def timed(call, queries, rounds=3):
        ms = []
        for _ in range(rounds):
            for q in queries:
                t = time.perf_counter(); ask(call, q); ms.append(1000 * (time.perf_counter() - t))
        return statistics.median(ms)
    ask("getArtists", "")
    r = {"scan / start with the folder (s)": scan}
    r["search3, 3+ letters (ms)"] = timed("search3", [f"query=song%20{i * (n // 20)}" for i in range(20)])
    r["getAlbumList2, size 50 (ms)"] = timed("getAlbumList2", [f"type={t}&size=50&offset=100" for t in
        ("random", "newest", "alphabeticalByName", "alphabeticalByArtist", "frequent", "recent", "starred")])
    r["getArtists (ms)"] = timed("getArtists", [""])
    t = time.perf_counter(); songs = 0; offset = 0
    while True:
        page = ask("search3", f"query=&artistCount=0&albumCount=0&songCount=500&songOffset={offset}")
        got = len(page.get("searchResult3", {}).get("song", []))
        songs += got; offset += 500
        if got < 500: break
    r["whole library by search3 pages of 500 (s)"] = time.perf_counter() - t
    r["songs found that way"] = songs
    r["resident memory (MB)"] = rss_mb(pid)
    results[name] = r
print(f"The same calls at {n} recordings")
print(f"{'measure':44} {'plastinka':>10} {'supysonic':>10} {'ratio':>7}")
for key in results["plastinka"]:
    p, s = results["plastinka"][key], results["supysonic"][key]
    ratio = f"{s / p:7.1f}" if p else "      -"
    print(f"{key:44} {p:10.2f} {s:10.2f} {ratio}")
print("ratio: supysonic / plastinka (above 1: plastinka faster or smaller)")
PY
