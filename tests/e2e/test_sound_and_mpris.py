"""The driver's ears: MPRIS on the world's private bus and the WAV sink,
proven with plastinka-play (the player's audio and desktop layer) playing a
demo recording from the local service."""

import os

from driver import TestCase, aid_pitch, aid_seconds, main, same_pitch

PLAY = os.environ.get("PLASTINKA_PLAY")
AID = 13  # a 4-second tone


class SoundAndMpris(TestCase):
    def test_commands_reach_the_player_and_the_recording_is_heard(self):
        w = self.start(program=False)
        play = w.spawn([PLAY, "--sink", f"wav:{w.wav}", "--ca", w.ca_file, "--mpris",
                        f"{w.service_url}/audio/{AID}.mp3"], "play.log")
        w.wait_for(w.mpris, timeout=10, what="the player on the session bus")
        log = w.dir / "play.log"
        w.mpris_call("Pause")
        w.mpris_call("Play")
        w.wait_for(lambda: "remote 101\nremote 100" in log.read_text(), what="both commands")
        play.wait(timeout=aid_seconds(AID) + 15)
        self.assertIn("end", log.read_text().splitlines())
        self.assertAlmostEqual(w.wav_seconds(), aid_seconds(AID), delta=0.1)
        self.assertTrue(same_pitch(w.wav_pitch(), aid_pitch(AID)), w.wav_pitch())
        self.assertFalse(same_pitch(w.wav_pitch(), aid_pitch(AID + 1)))


if __name__ == "__main__":
    main()
