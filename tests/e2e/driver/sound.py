"""What the WAV sink recorded: its length and its dominant pitch. The file may
still be growing (its header's sizes not yet written), so the data is read to
the end of the file whatever the header says."""

import array
import struct


def _read(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(f"{path} is not a WAV file")
    pos, rate, channels, bits = 12, None, None, None
    while pos + 8 <= len(data):
        kind, size = data[pos : pos + 4], struct.unpack("<I", data[pos + 4 : pos + 8])[0]
        body = pos + 8
        if kind == b"fmt ":
            _, channels, rate, _, _, bits = struct.unpack("<HHIIHH", data[body : body + 16])
        elif kind == b"data":
            samples = data[body:]
            samples = samples[: len(samples) - len(samples) % (channels * bits // 8)]
            return rate, channels, bits, samples
        pos = body + size + (size & 1)
    raise ValueError(f"{path} has no data chunk")


def seconds(path):
    rate, channels, bits, samples = _read(path)
    return len(samples) / (rate * channels * bits // 8)


def _first_channel(path, start, end):
    """The sample rate and the first channel's 16-bit samples between
    `start` and `end` seconds."""
    rate, channels, bits, samples = _read(path)
    if bits != 16:
        raise ValueError("only 16-bit WAV is read")
    values = array.array("h")
    values.frombytes(samples)
    values = values[::channels]
    first = int((start or 0) * rate)
    last = len(values) if end is None else min(len(values), int(end * rate))
    return rate, values[first:last]


def pitch(path, start=None, end=None):
    """The dominant frequency in Hz of the first channel between `start` and
    `end` seconds, from its zero crossings (the demo's recordings are pure
    tones). None when that stretch is silent."""
    rate, values = _first_channel(path, start, end)
    loud = [i for i in range(0, len(values), max(1, rate // 100)) if abs(values[i]) > 1000]
    if len(loud) < 2:
        return None
    values = values[loud[0] : loud[-1]]
    crossings = []
    previous = values[0] if values else 0
    for i in range(1, len(values)):
        v = values[i]
        if previous < 0 <= v:
            crossings.append(i)
        previous = v
    if len(crossings) < 2:
        return None
    return rate * (len(crossings) - 1) / (crossings[-1] - crossings[0])


def level(path, start=None, end=None):
    """The root mean square of the first channel's samples between `start`
    and `end` seconds, as a fraction of full scale: how loud that stretch
    was played."""
    rate, values = _first_channel(path, start, end)
    if not values:
        return None
    return (sum(v * v for v in values) / len(values)) ** 0.5 / 32768
