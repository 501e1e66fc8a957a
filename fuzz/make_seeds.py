#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target from the values the unit tests
use. Rerun after changing a record layout; the files are committed."""
import json
import os
import struct
import zipfile
import io

root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def write(target, name, data):
    folder = os.path.join(root, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def crc8(data):
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = ((crc << 1) ^ 0x07) & 0xFF if crc & 0x80 else (crc << 1) & 0xFF
    return crc


def frame(code, payload):
    body = bytes([0xAE, code >> 8, code & 0xFF, len(payload)]) + payload
    return body + bytes([crc8(body)])


# ---- frames: raw (selector 0) and made whole around a payload (selector 1) ----
payloads = [b"", bytes.fromhex("7f"), bytes.fromhex("2710"), bytes.fromhex("1388"), bytes.fromhex("0300"),
            bytes.fromhex("02c80c0150005000"), bytes.fromhex("0bc80c0150005000"), bytes.fromhex("200101"),
            bytes.fromhex("600405"), bytes.fromhex("65a0b0c0"), b"1.0.3", b"QV-A19", b"MT:Y.K9042C00KA0648G00"]
write("frame", "raw_brightness", b"\x00" + bytes.fromhex("ae0002017f18"))
write("frame", "raw_bad_header", b"\x00" + bytes.fromhex("af0005007a"))
for code in range(1, 0x34):
    for i, payload in enumerate(payloads[(code % 4)::4][:3]):
        write("frame", "code%02x_%d" % (code, i), bytes([1 + (code % 3) * 4]) + bytes([code]) + payload)

# ---- native records ----
def d(*values):
    return struct.pack("<%dd" % len(values), *values)


def i(*values):
    return struct.pack("<%di" % len(values), *values)


def anchors(points, colours):
    pts = b"".join(d(x, y) for x, y in points) + d(0, 0) * (8 - len(points))
    cols = b"".join(d(r, g, b, 0) for r, g, b in colours) + d(0, 0, 0, 0) * (8 - len(colours))
    return pts, cols


three_points = [(0.5, 0.0), (-0.25, 0.43), (-0.25, -0.43)]
three_colours = [(1, 0, 0), (0, 1, 0), (0, 0, 1)]
pts, cols = anchors(three_points, three_colours)

write("native_picker", "point_standard", b"\x00" + d(0.3, -0.2) + i(0, 0, 0, 0) + pts + cols)
write("native_picker", "point_special", b"\x01" + d(0.3, -0.2) + i(1, 1, 3, 0) + pts + cols)
write("native_picker", "xy_white", b"\x02" + d(0.3127, 0.329) + i(0, 0))
write("native_picker", "xy_seed", b"\x02" + d(0.64, 0.33) + i(1, 1))
write("native_picker", "rgb_red", b"\x03" + d(1, 0, 0) + i(0, 0))
write("native_picker", "descriptor", b"\x04")

for n, (which, value) in enumerate([(0, 0.5), (1, 2700.0), (2, 0.0), (3, 6500.0), (1, 20000.0)]):
    write("native_temperature", "value%d" % n, bytes([which]) + d(value))
write("native_temperature", "point", b"\x04" + d(7.0) + d(0.0, 0.5) + b"\x01")

session = i(2, 0) + struct.pack("<Q", 0) + i(3, 0) + pts + cols + i(0, 0) + d(0, 0) * 8 + d(0, 0, 0, 0) * 8
write("native_session", "upsert", b"\x00\x00" + session)
write("native_session", "point_xy", b"\x01\x00" + struct.pack("<Q", 0) + d(0.2, 0.1) + i(0, 0))
write("native_session", "point_rgb", b"\x02\x00" + struct.pack("<Q", 0) + d(0.2, 0.1) + i(1, 0))
write("native_session", "inverse", b"\x03\x00" + struct.pack("<Q", 0) + d(0.3, 0.3) + i(0, 0))
write("native_session", "rgb_to_point", b"\x04\x00" + d(0.2, 0.6, 0.9) + i(0, 0))
write("native_session", "descriptor", b"\x05\x00")
write("native_session", "png", b"\x06\x00" + i(16) + b"\x01\x40")

rim = [(0.8 * x, 0.8 * y) for x, y in three_points]
path = i(3, 5, 0, 7) + d(1.0, 0.0) + i(0, 3) + b"".join(d(x, y) for x, y in rim) + d(0, 0) * 5
write("native_path", "wheel_path", b"\x00" + path)
write("native_path", "frame_standard", b"\x01" + path + i(0, 0) + struct.pack("<Q", 0))
write("native_path", "frame_session", b"\x03" + path + i(1, 1) + struct.pack("<Q", 0))
write("native_path", "adaptive_bezier", b"\x00" + i(5, 13, 2, 4) + d(0.5, 6.0) + i(1, 3)
      + b"".join(d(x, y) for x, y in rim) + d(0, 0) * 5)

inverse = d(0.2, 0.2, 0.8, 0.3, 0.2) + i(0, 32, 320, 0) + d(0.85, 0.2, 0.15) + i(72, 4)
write("native_inverse", "scene", b"\x00" + inverse)
write("native_inverse", "scene_no_grid", b"\x00" + d(0.4, 0.4, 0.5, 0.5, 0.5) + i(1, 14, 220, 0) + d(1.0, 0.2, 0.15) + i(0, 0))
items = d(0.64, 0.33, 1, 0, 0) + i(1, 0) + d(0.3, 0.6, 0, 1, 0) + i(1, 0) + d(0.15, 0.06, 0, 0, 0) + i(0, 0)
items += (d(0, 0, 0, 0, 0) + i(0, 0)) * 2
write("native_inverse", "discrete", b"\x01" + i(3, 0) + items + d(0.14) + i(0, 0))

render = i(1, 24, 1, 0, 0, 3) + pts + cols
write("native_render", "standard", b"\x00" + i(24 * 24 * 4) + i(0, 24, 0, 0, 0, 0) + pts + cols)
write("native_render", "anchors", b"\x00" + i(24 * 24 * 4) + render)
write("native_render", "compact", b"\x00" + i(24 * 24 * 4) + i(1, 24, 0, 0, 1, 3) + pts + cols)
write("native_render", "temperature", b"\x01" + i(16 * 16 * 4) + i(16, 1))
write("native_render", "short_buffer", b"\x00" + i(100) + render)

write("native_png", "palette", b"\x00\x00" + i(1, 16, 1, 0, 0, 3) + pts + cols + b"\x40")
write("native_png", "async", b"\x01\x01" + i(16, 8, 0, 1, 0, 0) + struct.pack("<I", 3) + i(0) + pts + cols)
write("native_png", "ready", b"\x02\x01")

# A 4 x 4 photo: warm left, cool right.
rows = b""
for y in range(4):
    for x in range(4):
        rows += bytes([200 - 40 * x, 120, 40 + 50 * x, 255])
view = i(4, 4, 16) + struct.pack("<I", 2) + i(5)
write("native_palette", "recovered_rgba", bytes([0x80]) + view + rows)
write("native_palette", "reverse_rgba", bytes([0x81]) + view + rows)
write("native_palette", "recovered_bgr", bytes([0x80]) + i(4, 4, 12) + struct.pack("<I", 1) + i(3)
      + b"".join(bytes([40 + 50 * x, 120, 200 - 40 * x]) for y in range(4) for x in range(4)))
write("native_palette", "extend", bytes([0x82]) + i(2, 0, 0) + struct.pack("<I", 0) + i(0)
      + d(1, 0, 0, 0.6) + d(0, 0, 1, 0.4))
write("native_palette", "convert", bytes([0x83]) + view + d(1, 0.5, 0.2, 1) + d(0.3, 0.3))

# ---- stored files and answers ----
scene = {"scene_id": 7, "name": "Sunset", "category": "nature", "brightness": 0.8, "speed": 50,
         "auto_play": True, "color_temperature": 2700, "preset_id": 3, "local_image_name": "sunset",
         "remote_image_thumb_url": "https://example.invalid/t.png", "author": "A", "license": "CC0",
         "colors": [{"x": 0.6, "y": 0.35, "normalized_x": 0.2, "normalized_y": -0.3, "rgb_value": 4294901760}]}
snapshot = {"version": "1", "fetched_at": "2026-01-05T09:00:00.000Z",
            "groups": [{"group_id": "nature", "group_name": "Nature", "sort_order": 1, "scenes": [scene]}]}
write("scene_pod_cache", "snapshot.json", json.dumps(snapshot).encode())
write("scene_pod_cache", "empty_groups.json", b'{"groups": []}')

write("thumbnail_metadata", "metadata.json",
      b"1\x01" + json.dumps({"scene_1": {"size": 4, "timestamp": 1767600000000}}).encode())
write("thumbnail_metadata", "not_object", b"-99\x01[1, 2]")

firmware = {"version": 5, "file_size": 123456, "manufactory": 1000, "model": "00S2", "type": 1,
            "applicable_version": [1, 4], "sha512": "ab" * 64, "url": "https://example.invalid/fw.zip",
            "remarks": "fixes"}
write("firmware_metadata", "cache_v3", b"\x00" + json.dumps(
    {"version": 3, "last_updated": "2026-01-05T09:00:00.000000", "firmwares": {"00S2": [firmware]}}).encode())
write("firmware_metadata", "answer_wrapped", b"\x01" + json.dumps({"data": {"firmware_list": [firmware]}}).encode())
write("firmware_metadata", "answer_keyed", b"\x01" + json.dumps(
    {"data": {"QV-A19": {"firmware_list": [dict(firmware, model="QV-A19")]}, "note": "ignored"}}).encode())
write("firmware_metadata", "list_cache", b"\x02" + json.dumps({"QV-A19": {"firmware_list": [firmware]}}).encode())
archive = io.BytesIO()
with zipfile.ZipFile(archive, "w") as z:
    z.writestr("manifest.json", json.dumps({"manifest": {"application": {"bin_file": "app.bin", "dat_file": "app.dat"}}}))
    z.writestr("app.bin", b"\x01\x02\x03\x04" * 8)
    z.writestr("app.dat", b"\x10" * 14)
write("firmware_metadata", "dfu_zip", b"\x03" + archive.getvalue())
