"""The demo as the camera runs it (testbed/run-camera --host-lan): the web server stand-in
with the forwarder and nvtd --persist behind it, the streaming stand-in, and this machine's
side of the LAN link. The camera runs in a sandbox of its own started from a network
namespace this test makes, which stands for this machine: the link lives and dies there."""
import json
import os
import signal
import subprocess
import sys
import tempfile
import uuid

import pytest

from camera import EMULATOR, SOURCE_DIR, wait_for
from media_probe import audio_of, jpeg_quarters, jpeg_size, with_account
from onvif_client import onvif_library
from onvif_soap import envelope, security

HOST, CAMERA = "10.99.0.254", "10.99.0.2"
USER, PASSWORD = "admin", "admin"  # the demo's account, for ONVIF, RTSP and snapshots alike
CURL_DIGEST = ["curl", "-s", "--noproxy", "*", "--max-time", "60", "--digest", "-u",
               USER + ":" + PASSWORD]
TESTBED = os.path.join(SOURCE_DIR, "testbed")
CLIENT = os.path.join(TESTBED, "client")
WIRE = os.path.join(TESTBED, "settingsd", "wire.py")
pytestmark = pytest.mark.skipif(bool(EMULATOR), reason="the demo runs the host build's programs")


class Demo:
    def __init__(self):
        self.log = tempfile.NamedTemporaryFile(prefix="demo-", suffix=".log", delete=False)
        # This machine: a network namespace held by a sleeper, so it outlives the demo.
        self.holder = subprocess.Popen(["unshare", "--net", "--", "sh", "-c",
                                        "ip link set lo up && exec sleep 1800"])
        self.netns = "/proc/%d/ns/net" % self.holder.pid
        assert wait_for(lambda: self.here(["ip", "-o", "link", "show", "up"]).stdout.count(
            b"LOOPBACK") == 1, timeout=10)
        self.proc = subprocess.Popen(["nsenter", "--net=" + self.netns, "--",
                                      os.path.join(TESTBED, "run-camera"), "--host-lan"],
                                     stdin=subprocess.DEVNULL, stdout=self.log,
                                     stderr=subprocess.STDOUT)

    def here(self, cmd, **kw):
        """Runs cmd on this machine's side of the link."""
        return subprocess.run(["nsenter", "--net=" + self.netns, "--"] + cmd,
                              capture_output=True, timeout=kw.pop("timeout", 120), **kw)

    def output(self):
        with open(self.log.name, errors="replace") as f:
            return f.read()

    def stop(self):
        """SIGTERM to the demo's first process, as a service manager would send it."""
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        try:
            return self.proc.wait(timeout=60)
        finally:
            if self.proc.poll() is None:
                self.proc.kill()
                self.proc.wait(timeout=30)

    def close(self):
        self.stop()
        self.holder.kill()
        self.holder.wait(timeout=30)


@pytest.fixture(scope="module")
def demo():
    d = Demo()
    try:
        # The tour runs once the camera is up; the camera stays up for the link.
        assert wait_for(lambda: "stays on this machine's LAN link" in d.output()
                        or d.proc.poll() is not None, timeout=300, step=1), d.output()
        assert d.proc.poll() is None, d.output()
        yield d
    finally:
        d.close()


def soap(d, body, path="/onvif/media_service"):
    script = ("import sys; sys.path.insert(0, %r); from onvif_soap import post; "
              "print(post(sys.stdin.read(), 80, path=%r, host=%r, timeout=30).text)"
              % (CLIENT, path, CAMERA))
    r = d.here([sys.executable, "-c", script], input=envelope(body, security("admin", "admin")),
               text=True)
    assert r.returncode == 0, r.stderr
    return r.stdout


def test_the_tour_shows_the_stream_and_saves_a_snapshot(demo):
    out = demo.output()
    assert "host-lan: this machine is 10.99.0.254" in out, out
    assert "stream1 without an account: RTSP/1.0 401 Unauthorized" in out, out
    assert ("stream1: rtsp://admin:admin@10.99.0.2/onvif/stream1 H.264 1920x1080 25/1 fps with "
            "MPEG-4 AAC 16000 Hz") in out, out + camera_file("/run/console.log")[-3000:]
    assert "snapshot without an account: HTTP 401" in out, out
    assert "snapshot as admin: JPEG 1920x1080 saved in " in out, out


def test_an_onvif_client_here_gets_profiles_a_stream_and_a_snapshot(demo):
    script = os.path.join(onvif_library(), "camera_media.js")
    r = demo.here(["node", script, CAMERA, "80", "admin", "admin"], text=True)
    assert r.returncode == 0, r.stderr + demo.output()
    result = json.loads(r.stdout.strip().splitlines()[-1])
    # GetServices lists Media2, so the client takes the profiles and URIs from Media2 (it
    # falls back to Media1 only when Media2 answers wrongly), and the stream probe reads it.
    assert result["media2"], result
    assert [p["token"] for p in result["profiles"]][:2] == ["stream1", "stream2"]
    assert result["stream"] == "rtsp://10.99.0.2/onvif/stream1", result
    (codec, width, height, rate), text = probe_stream_here(demo, result["stream"])
    assert (codec, width, height, rate) == ("H.264", 1920, 1080, "25/1"), text
    r = demo.here(CURL_DIGEST + [result["snapshot"]])
    assert jpeg_size(r.stdout) == (1920, 1080), r.stdout[:200]


def probe_stream_here(d, uri):
    script = ("import sys; sys.path.insert(0, %r); from media_probe import probe_stream; "
              "import json; print(json.dumps(probe_stream(%r)))"
              % (CLIENT, with_account(uri, USER, PASSWORD)))
    r = d.here([sys.executable, "-c", script], text=True)
    assert r.returncode == 0, r.stderr
    (codec, width, height, rate), text = json.loads(r.stdout)
    return (codec, width, height, rate), text


def test_a_new_encoder_setting_shows_in_the_next_stream_and_snapshot(demo):
    answer = soap(demo, '<trt:SetVideoEncoderConfiguration><trt:Configuration '
                        'token="T-VEConf-stream2"><tt:RateControl><tt:FrameRateLimit>10'
                        '</tt:FrameRateLimit><tt:BitrateLimit>512</tt:BitrateLimit>'
                        '</tt:RateControl></trt:Configuration></trt:SetVideoEncoderConfiguration>')
    assert "SetVideoEncoderConfigurationResponse" in answer, answer
    # The frame rate came through nvtd; the size is the encoder's own setting (ENCODE
    # s1_resolution, which the media service does not set): set it as the camera's tools do.
    settings_set("ENCODE", "s1_resolution = %d\n" % (640 << 16 | 360), demo)
    (codec, width, height, rate), text = probe_stream_here(demo, "rtsp://10.99.0.2/onvif/stream2")
    assert (codec, width, height, rate) == ("H.264", 640, 360, "10/1"), text
    # The bit rate is the encoder's setting, which the stand-in logs for each stream it makes.
    log = camera_file("/run/camera-logs/rtsp-server.log")
    assert log.splitlines()[-1] == "stream2: 640x360 10 fps 512000 bit/s", log


def in_camera(cmd, env=None):
    """Runs cmd in the camera, with the namespaces and environment of its streaming stand-in."""
    pid = camera_processes("rtsp-server")[0]
    with open("/proc/%s/environ" % pid, "rb") as f:
        base = dict(v.decode().split("=", 1) for v in f.read().split(b"\0") if b"=" in v)
    # -r: the process's own root (a test run inside a chroot must not land at the real one).
    return subprocess.run(["nsenter", "-t", pid, "-a", "-r", "--"] + cmd,
                          env={**base, **(env or {})}, capture_output=True, text=True, timeout=60)


def test_the_main_stream_carries_soundtaps_aac_at_its_rate(demo):
    stream1 = "rtsp://10.99.0.2/onvif/stream1"
    for args, rate in (("--aac --samplerate 8000 --bitrate 16000", 8000),
                       ("--aac --samplerate 16000 --bitrate 32000", 16000)):
        # soundtap restarted by its start-up script with other options, as on the camera.
        r = in_camera(["/etc/init.d/S60soundtap", "restart"], env={"SOUNDTAP_ARGS": args})
        assert r.returncode == 0, r.stdout + r.stderr
        seen = []
        assert wait_for(lambda: seen.append(probe_stream_here(demo, stream1)[1]) or
                        audio_of(seen[-1]) == ("MPEG-4 AAC", rate), timeout=90, step=2), (
            args, seen[-1:], camera_file("/run/camera-logs/rtsp-server.log"))


def camera_file(path):
    """A file inside the camera's sandbox, read through its streaming stand-in's root."""
    pid = camera_processes("rtsp-server")[0]
    with open("/proc/%s/root%s" % (pid, path)) as f:
        return f.read()


def settings_set(section, text, d):
    """Sets lines of a section on the camera's settings server, from its LAN."""
    r = d.here([sys.executable, WIRE, "set", CAMERA, section], input=text, text=True)
    assert r.returncode == 0, r.stderr


def test_a_probe_from_this_machine_finds_the_camera(demo):
    probe = ('<?xml version="1.0" encoding="UTF-8"?><e:Envelope '
             'xmlns:e="http://www.w3.org/2003/05/soap-envelope" '
             'xmlns:w="http://schemas.xmlsoap.org/ws/2004/08/addressing" '
             'xmlns:d="http://schemas.xmlsoap.org/ws/2005/04/discovery" '
             'xmlns:dn="http://www.onvif.org/ver10/network/wsdl"><e:Header>'
             '<w:MessageID>uuid:%s</w:MessageID><w:To>urn:schemas-xmlsoap-org:ws:2005:04:'
             'discovery</w:To><w:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe'
             '</w:Action></e:Header><e:Body><d:Probe><d:Types>dn:NetworkVideoTransmitter'
             '</d:Types></d:Probe></e:Body></e:Envelope>' % uuid.uuid4())
    with tempfile.NamedTemporaryFile("w", suffix=".xml") as f:
        f.write(probe)
        f.flush()
        helper = os.path.join(CLIENT, "wsd_probe.py")
        r = demo.here([sys.executable, helper, "probe", "3", f.name, HOST], text=True)
    answers = [json.loads(line) for line in r.stdout.splitlines() if line.startswith("{")]
    assert [a["from"].split(":")[0] for a in answers] == [CAMERA], r.stdout + r.stderr
    assert "http://10.99.0.2:80/onvif/device_service" in answers[0]["text"]


def snapshot_here(d):
    r = d.here(CURL_DIGEST + ["http://10.99.0.2/onvif/no_image.jpg"])
    return jpeg_quarters(r.stdout)


def coloured(quarters):
    return any(max(p) - min(p) > 6 for p in quarters)


def test_the_picture_turns_grey_when_irswitchd_switches_to_night(demo):
    # The scene script inside the camera, timed from now: day, then night for good.
    scene = "/proc/%s/root/run/vcam/scene" % camera_processes("rtsp-server")[0]
    for light, wanted in (("day", True), ("night", False)):
        with open(scene, "w") as f:
            f.write("%s 100000\n" % light)
        # irswitchd switches after its counts; at night without night colour: monochrome.
        seen = wait_for(lambda: [q for q in [snapshot_here(demo)]
                                 if len(q) == 4 and coloured(q) == wanted], timeout=120, step=3)
        assert seen, (light, snapshot_here(demo))


def camera_processes(pattern="lighttpd|rtsp-server|nvtd"):
    r = subprocess.run(["pgrep", "-f", pattern], capture_output=True, text=True)
    return r.stdout.split()


def test_sigterm_ends_the_demo_and_its_link(demo):
    assert demo.here(["ip", "link", "show", "camlan0"]).returncode == 0
    assert camera_processes()
    demo.stop()
    assert wait_for(lambda: demo.here(["ip", "link", "show", "camlan0"]).returncode != 0,
                    timeout=10)
    assert wait_for(lambda: not camera_processes(), timeout=10), camera_processes()
