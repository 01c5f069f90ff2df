"""The streaming stand-in's sound: stream1 carries what soundtap sends through a consumer
FIFO of each client's own, at the rate of soundtap's frames; video only without soundtap."""
import os
import subprocess
import sys

import pytest

from camera import SOURCE_DIR, wait_for
from media_probe import audio_of, probe_stream
from soundtap_rig import Soundtap, tone_s16

SERVER = os.path.join(SOURCE_DIR, "testbed", "videoserver", "rtsp-server")
LOG = "/tmp/rtsp-server.log"
CLIENTS = 8  # more than soundtap's six consumers: each client's FIFO is given back


def probe(path):
    # The stand-in's account when it is given none (it asks for RTSP Digest).
    (codec, _, _, _), text = probe_stream("rtsp://admin:admin@127.0.0.1:8554/onvif/" + path, 20)
    return codec, audio_of(text)


@pytest.mark.parametrize("rate", [None, 8000, 24000])
def test_stream1_carries_soundtaps_aac_at_its_rate_or_none_without_it(rate):
    st = rate and Soundtap(["--aac", "--samplerate", rate, "--bitrate", 32000],
                           tone_s16(1.0, rate), 2 * rate).start()
    with open(LOG, "wb") as log:  # no settings server here: the stand-in's default sizes
        server = subprocess.Popen([sys.executable, SERVER, "--port", "8554"], stdout=log)
    try:
        assert wait_for(lambda: "serving" in open(LOG).read(), timeout=20), open(LOG).read()
        for _ in range(CLIENTS if rate else 1):
            assert probe("stream1") == ("H.264", rate and ("MPEG-4 AAC", rate)), open(LOG).read()
        assert probe("stream2") == ("H.264", None)
        said = "stream1: sound AAC %d Hz 1 channel(s)" % rate if rate else "stream1: no sound"
        assert said in open(LOG).read()
        assert os.listdir("/run/rtsp-sound") == []  # every client's FIFO is gone
    finally:
        server.terminate()
        server.wait(timeout=20)
        if st:
            st.stop()
