// Drives plastinka-service with the npm package subsonic-api, as a phone or
// desktop client would. Started by service_subsonic_client_test, which makes
// the music folder and passes where everything is in the environment.
// Prints one line per check; exits 1 when any failed.
import { SubsonicAPI } from "subsonic-api";
import { readFileSync } from "node:fs";

const env = process.env;
const url = env.SUBSONIC_URL;
let failures = 0;
function check(condition, what, detail = "") {
  console.log(`${condition ? "ok  " : "FAIL"} ${what}${condition || !detail ? "" : ": " + detail}`);
  if (!condition) failures++;
}

const byToken = new SubsonicAPI({ url, auth: { username: "music", password: env.APP_PASSWORD } });
const byKey = new SubsonicAPI({ url, auth: { apiKey: env.API_KEY } });
const byPost = new SubsonicAPI({ url, auth: { apiKey: env.API_KEY }, post: true });
const errorCode = (answer) => answer?.error?.code;

// Sign-in of each kind, and refusals with the API's codes.
check((await byToken.ping()).status === "ok", "token sign-in (md5 of the app password and a salt)");
check((await byKey.ping()).status === "ok", "API key sign-in");
check((await byPost.ping()).status === "ok", "API key sign-in by POST");
const clear = await fetch(`${url}/rest/ping?u=music&p=${encodeURIComponent(env.PASSWORD)}&f=json`);
check((await clear.json())["subsonic-response"].status === "ok", "account password sign-in");
const wrong = new SubsonicAPI({ url, auth: { username: "music", password: "not it" } });
check(errorCode(await wrong.ping()) === 40, "a wrong password is refused with 40");
const other = new SubsonicAPI({ url, auth: { username: "other", password: env.OTHER_PASSWORD } });
check(errorCode(await other.ping()) === 41, "token sign-in without an app password is refused with 41");
const badKey = new SubsonicAPI({ url, auth: { apiKey: "0".repeat(64) } });
check(errorCode(await badKey.ping()) === 44, "an unknown API key is refused with 44");

// Artists lead to albums, albums to songs.
const artists = (await byKey.getArtists()).artists.index.flatMap((i) => i.artist);
check(artists.length === 3, "three artists", JSON.stringify(artists.map((a) => a.name)));
const songs = [];
for (const artist of artists) {
  for (const album of (await byKey.getArtist({ id: artist.id })).artist.album) {
    const full = (await byKey.getAlbum({ id: album.id })).album;
    check(full.song.length === album.songCount, `album ${album.name} holds its ${album.songCount} songs`);
    songs.push(...full.song);
  }
}
check(songs.length === 4, "four songs reached by browsing");
const song = (title) => songs.find((s) => s.title === title);

// The whole library through search3 with an empty query, a page at a time.
const paged = new Set();
for (let offset = 0; ; offset += 1) {
  const page = (await byToken.search3({ query: "", songCount: 1, songOffset: offset, artistCount: 0, albumCount: 0 }))
    .searchResult3.song ?? [];
  page.forEach((s) => paged.add(s.id));
  if (page.length < 1) break;
}
check(paged.size === 4 && songs.every((s) => paged.has(s.id)), "search3 pages cover the whole library once");
const found = (await byKey.search3({ query: "echo" })).searchResult3.song ?? [];
check(found.length === 1 && found[0].title === "Echoes", "search3 finds a song by part of its title");

// A stream is the file itself, and a range of it is that range.
const echoes = song("Echoes");
const file = readFileSync(`${env.MUSIC}/Floyd/echoes.flac`);
const whole = Buffer.from(await (await byKey.stream({ id: echoes.id, format: "raw" })).arrayBuffer());
check(whole.equals(file), "stream equals the FLAC file byte for byte", `${whole.length} vs ${file.length}`);
const ranged = await fetch(`${url}/rest/stream?apiKey=${env.API_KEY}&id=${echoes.id}`, {
  headers: { Range: "bytes=1000-1999" },
});
const part = Buffer.from(await ranged.arrayBuffer());
check(ranged.status === 206 && part.equals(file.subarray(1000, 2000)), "a range of the stream is that range of the file");

// Cover art of a tagged file is the picture in its tags.
const cover = await byKey.getCoverArt({ id: song("First").id });
const picture = Buffer.from(await cover.arrayBuffer());
check(cover.headers.get("content-type") === "image/png" && picture.equals(readFileSync(env.PICTURE)),
  "cover art is the picture embedded in the tags");

// A playlist made here is an album of the service's own API …
const own = async (method, query) =>
  (await (await fetch(`${url}/method/${method}?${query}&access_token=${env.OWN_TOKEN}`)).json()).response;
const made = await byKey.createPlaylist({ name: "From the phone", songId: [song("First").id, echoes.id] });
check(made.status === "ok", "createPlaylist");
// Lists of the own API may start with their total: only the objects count.
const objects = (list) => list.filter((item) => typeof item === "object");
const ownAlbums = objects(await own("audio.getAlbums", ""));
const ownAlbum = ownAlbums.find((a) => a.title === "From the phone");
check(ownAlbum !== undefined, "the playlist is an album of the own API", JSON.stringify(ownAlbums));
if (ownAlbum) {
  const members = objects(await own("audio.get", `album_id=${ownAlbum.album_id}`));
  check(members.length === 2, "… holding the playlist's two songs", JSON.stringify(members));
}
// … and an album made through the own API is a playlist here.
const added = await own("audio.addAlbum", "title=From%20the%20desktop");
await own("audio.moveToAlbum", `album_id=${added.album_id}&aids=${song("Second").id.slice(3)}`);
const playlists = (await byKey.getPlaylists()).playlists.playlist;
const desktop = playlists.find((p) => p.name === "From the desktop");
check(desktop?.songCount === 1, "an album of the own API is a playlist", JSON.stringify(playlists));
const entries = (await byKey.getPlaylist({ id: desktop?.id })).playlist?.entry ?? [];
check(entries.length === 1 && entries[0].title === "Second", "… with its song");

// Stars and plays show in the album lists.
await byKey.star({ albumId: echoes.albumId });
const starred = (await byKey.getAlbumList2({ type: "starred" })).albumList2.album;
check(starred.length === 1 && starred[0].name === "Meddle", "a starred album is listed as starred");
await byKey.scrobble({ id: song("Second").id });
await byKey.scrobble({ id: song("Second").id });
await byKey.scrobble({ id: echoes.id, time: Date.now() - 3600 * 1000 });
const frequent = (await byKey.getAlbumList2({ type: "frequent" })).albumList2.album;
check(frequent[0]?.name === "Ночь" && frequent[0]?.playCount === 2 && frequent.length === 2,
  "plays order the frequent list", JSON.stringify(frequent.map((a) => [a.name, a.playCount])));
const recent = (await byKey.getAlbumList2({ type: "recent" })).albumList2.album;
check(recent[0]?.name === "Ночь" && recent[1]?.name === "Meddle", "the last played comes first in recent");

console.log(failures ? `${failures} checks failed` : "all checks passed");
process.exit(failures ? 1 : 0);
