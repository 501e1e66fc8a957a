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

# Screen frames: a letterboxed gradient, lights around the room.
def light(name, x, y, z):
    return name.encode().ljust(64, b"\0") + d(x, y, z)


room = [light("centre", 0, 0, 0), light("left", -0.7, 0, 0), light("top right", 0.7, 0, 0.7),
        light("desk lamp", 0.26, 0, -0.7)]
lights4 = bytes([4]) + b"".join(room)


def screen_frame(width, height, pad):
    rows = b""
    for y in range(height):
        for x in range(width):
            if y < height // 8 or y >= height - height // 8:
                rows += b"\0\0\0\xff"
            else:
                rows += bytes([120, 40 + 200 * y // height, 40 + 200 * x // width, 255])
        rows += b"\0" * pad
    return rows


audio = i(1, 1) + struct.pack("<ff", 0.6, 0.4) + struct.pack("<q", 0)
frame_24x16 = struct.pack("<HH", 23, 15) + audio + screen_frame(24, 16, 4)
write("native_screen", "render_video", b"\x00\x04" + lights4 + frame_24x16)
write("native_screen", "render_game_audio", b"\x00\x34" + lights4 + frame_24x16)
write("native_screen", "analyse_video", b"\x00\x46" + b"\x00" + struct.pack("<HH", 63, 35) + audio
      + screen_frame(64, 36, 6))
write("native_screen", "short_stride", b"\x00\x08" + lights4 + struct.pack("<HH", 15, 15) + i(40) + audio)
write("native_screen", "samples", b"\x01\x02\x00" + bytes([3, 0, 5, 1, 2, 2, 2, 2, 4, 1, 1, 1, 1, 7])
      + bytes([10, 200, 30, 255] * 32))
zones = b"".join(i(z, 0) + d(z / 13.0, 0.5, 1 - z / 13.0) for z in range(14))
write("native_screen", "spatial", b"\x02\x10" + lights4 + d(0.8) + zones)
write("native_screen", "spatial_late_zone_wins", b"\x02\x04" + bytes([1]) + light("lamp", 0, 0, 0) + d(1.0)
      + i(0, 0) + d(1, 0, 0) + i(0, 0) + d(0, 0, 1))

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
    # A fixed date keeps the file the same on every run.
    def entry(name, content):
        z.writestr(zipfile.ZipInfo(name, date_time=(2026, 1, 5, 9, 0, 0)), content)
    entry("manifest.json", json.dumps({"manifest": {"application": {"bin_file": "app.bin", "dat_file": "app.dat"}}}))
    entry("app.bin", b"\x01\x02\x03\x04" * 8)
    entry("app.dat", b"\x10" * 14)
write("firmware_metadata", "dfu_zip", b"\x03" + archive.getvalue())

# ---- settings files: 0 the preferences, 1 the web service's, 2 the light protocol's ----
palette_entry = json.dumps({"id": "a", "name": "A", "colors": [4294901760, 4278255360, 4291585074], "isCustom": True})
preferences = ("[General]\nenv_is_test=true\nisAgreedPolicy=true\nmusic_sync_video_with_audio=false\n"
               "music_sync_desktop_device_ids=d1, d2\nmusic_sync_phone_device_ids=p1\n"
               "music_sync_selected_device_ids=@Invalid()\nmusic_sync_selected_palette_id=mine\n"
               "music_sync_max_brightness=0.6\nmusic_sync_sensitivity=3\n"
               "music_sync_custom_palettes=" + json.dumps(palette_entry) + "\n"
               "app_update_seen_linux_official_v1=1.3.0+28\n"
               "[bluetooth]\nbackend=simulated\nsimulatedLights=3\n")
write("settings", "preferences.conf", b"\x00" + preferences.encode())
write("settings", "bluetooth_only.conf", b"\x00[bluetooth]\nbackend=simulated\n")
write("settings", "comment.conf", b"\x00; my lights\n[bluetooth]\nbackend=simulated\n")
write("settings", "unreadable.conf", b"\x00[General]\nenv_is_test=true\nnot a setting\n")
write("settings", "garbage.conf", b"\x00\x01\x02\xff\xfe garbage\x00more\n=\n[\n")
write("settings", "service.ini", b"\x01[service]\nproductionBaseUrl=https://from-file.example.test/\n"
      b"testBaseUrl=http://127.0.0.1:8080\nsupportEmail= help@example.test \n")
write("settings", "protocol.ini", b"\x02[guards]\nreset=0A 0B 0C 0D\nchangeFirmware=0x01020304\n"
      b"[auth]\naddend=77\nshift=0x1f\n")
write("settings", "protocol_malformed.ini", b"\x02[guards]\nreset=0A0B0C\n[auth]\naddend=4294967296\nshift=32\n")

# ---- the music-sync page's palettes: JSON texts split at 0x1E ----
def music_palette(pid, name, colours, custom=None):
    entry = {"id": pid, "name": name, "colors": colours}
    if custom is not None:
        entry["isCustom"] = custom
    return json.dumps(entry).encode()


write("music_palette", "palettes", b"\x1e".join([
    music_palette("a", "A", [4294901760, 4278255360]), b"{broken",
    music_palette("preset_sunset", "Mine", [4294967295]), music_palette("preset_own", "Own", []),
    music_palette("b", "B, with a comma", [4291585074], True)]))
write("music_palette", "one", music_palette("custom_1767600000000", "\u81ea\u5b9a\u4e49\u8c03\u8272\u677f",
                                            [4294926390, 4294946355, 4294960749, 4287030222, 4283354564], True))
write("music_palette", "wrong_types", b"\x1e".join([
    b'{"id": 1, "name": "x", "colors": []}', b'{"id": "x", "name": "x", "colors": [1.5]}',
    b'{"id": "x", "name": "x", "colors": "red"}', b'{"id": "x", "name": "x", "colors": [], "isCustom": 1}']))

# ---- the update service: 1 the web answer, 0 and 2 the cached check (2 with a release seen) ----
answer = {"code": 1, "data": {"has_update": True, "is_force": True, "latest_version": "1.4.0",
                              "latest_version_code": 27,
                              "package": {"platform": "linux", "channel": "official", "version": "1.4.0",
                                          "file_url": "https://d.example/q", "changelog": "Notes"}}}
write("app_update", "answer", b"\x01" + json.dumps(answer).encode())
write("app_update", "answer_text_numbers", b"\x01" + json.dumps(
    {"code": 1, "data": {"has_update": True, "is_force": False, "latest_version": 2, "latest_version_code": "31",
                         "package": {"version": 2.5}}}).encode())
write("app_update", "answer_refused", b"\x01" + json.dumps({"code": 1, "data": {"has_update": 1, "is_force": False}}).encode())
write("app_update", "cache_fresh", b"\x00" + json.dumps(
    {"checkedAt": 4102444800000, "response": json.dumps(answer)}).encode())
write("app_update", "cache_stale_seen", b"\x02" + json.dumps(
    {"checkedAt": 1767600000000, "response": json.dumps(answer)}).encode())
write("app_update", "cache_no_time", b"\x00" + json.dumps({"response": json.dumps(answer)}).encode())

# ---- photos for the image palette package: the first byte is the colour count ----
# photo.<format> and photo16.png are the 4 x 4 photo above saved by QImage in each
# format it writes (the last row half transparent); these are written here.
def gif(width, height, palette, indices):
    # One frame, uncompressed LZW codes (a clear code before every pixel).
    bits = 2
    clear, end = 1 << bits, (1 << bits) + 1
    codes = []
    for index in indices:
        codes += [clear, index]
    codes.append(end)
    stream, value, used = b"", 0, 0
    for code in codes:
        value |= code << used
        used += bits + 1
        while used >= 8:
            stream += bytes([value & 0xFF])
            value >>= 8
            used -= 8
    if used:
        stream += bytes([value])
    blocks = b"".join(bytes([len(stream[i:i + 255])]) + stream[i:i + 255] for i in range(0, len(stream), 255))
    table = b"".join(bytes(c) for c in palette).ljust(3 * 4, b"\0")
    return (b"GIF89a" + struct.pack("<HH", width, height) + b"\xf1\x00\x00" + table
            + b"\x2c" + struct.pack("<HHHH", 0, 0, width, height) + b"\x00" + bytes([bits]) + blocks + b"\x00\x3b")


write("image_palette", "photo.gif", b"\x05" + gif(2, 2, [(200, 120, 40), (40, 120, 200), (0, 0, 0)], [0, 1, 1, 0]))
write("image_palette", "photo.svg", b"\x03" + b'<svg xmlns="http://www.w3.org/2000/svg" width="6" height="4">'
      b'<rect width="3" height="4" fill="#c87828"/><rect x="3" width="3" height="4" fill="#2878c8"/>'
      b'<text x="0" y="3" font-size="3">Q</text></svg>')
write("image_palette", "huge_header.ppm", b"\x05P6\n65535 65535\n255\n" + b"\x80" * 48)
write("image_palette", "no_picture", b"\x05not a picture")
write("image_palette", "no_colours.ppm", b"\x00P6\n2 1\n255\n" + bytes([255, 0, 0, 0, 0, 255]))
# Whole numbers beyond 64 bits (a float cast out of range before they were refused).
write("music_palette", "beyond_64_bits", b"\x1e".join([
    music_palette("big", "Big", [1e300]), b'{"id": "max", "name": "Max", "colors": [9223372036854775807]}',
    b'{"id": "over", "name": "Over", "colors": [9223372036854775808]}']))
# A cached time far from now (the age was once computed by subtracting it, which overflowed).
write("app_update", "cache_time_min", b"\x00" + json.dumps(
    {"checkedAt": -9223372036854775808, "response": json.dumps(answer)}).encode())

# ---- the capture plug-in: 0 a frame, 1 an audio buffer, 2 the rhythm engine ----
import math
capture_frame = b""
for y in range(18):
    for x in range(32):
        capture_frame += b"\0\0\0\xff" if y < 3 or y >= 15 else bytes([120, 40 + 10 * y, 40 + 6 * x, 255])
write("capture", "frame_letterbox", b"\x00\x10" + struct.pack("<HH", 31, 17) + bytes([15, 8]) + capture_frame)
write("capture", "frame_bad_stride_swap", b"\x00\x38" + struct.pack("<HH", 31, 17) + bytes([63, 35]) + capture_frame)


def description(rate, flags, bytes_per_frame, channels, bits):
    return struct.pack("<dIIIIIIII", rate, 0x6C70636D, flags, bytes_per_frame, 1, bytes_per_frame, channels, bits, 0)


tone = [math.sin(2 * math.pi * 440 * n / 48000) * 0.5 for n in range(64)]
stereo = b"".join(struct.pack("<ff", v, -v) for v in tone)
write("capture", "audio_float_stereo", b"\x01\x0a" + description(48000, 1 | 8, 8, 2, 32)
      + struct.pack("<H", len(stereo)) + stereo)
left = b"".join(struct.pack("<h", int(v * 32767)) for v in tone)
write("capture", "audio_s16_planar", b"\x01\x04" + description(44100, 4 | 8 | 32, 2, 2, 16)
      + struct.pack("<H", len(left)) + left + struct.pack("<H", len(left)) + left)
write("capture", "audio_no_format", b"\x01\x03" + description(48000, 1 | 8, 8, 2, 32) + struct.pack("<H", 8) + b"\0" * 8)


def fixture(name, segments, z0, z1):
    return name.encode().ljust(64, b"\0") + struct.pack("<i6f", segments, -0.5, 0, z0, 0.5, 0, z1)


beat = [math.sin(2 * math.pi * 60 * n / 48000) * (1.0 if n < 400 else 0.1) for n in range(1024)]
block = struct.pack("<H", len(beat)) + b"".join(struct.pack("<f", v) for v in beat)
rhythm = (b"\x02" + struct.pack("<iiif", 48000, 2, 3, 0.8) + b"\x00" + bytes([3])
          + struct.pack("<6f", 0.64, 0.33, 0.3, 0.6, 0.15, 0.06) + bytes([255, 0, 0, 0, 255, 0, 0, 0, 255]) + b"\x01"
          + bytes([2]) + fixture("strip", 3, -1, 1) + fixture("bulb", 1, 0, 0)
          + bytes([3]) + b"\x00" + block + bytes([8]) + b"\x01" + block + struct.pack("<f", 0.016) + bytes([8])
          + b"\x00" + block + bytes([4]) + b"\x02" + struct.pack("<H", 0) + bytes([1]))
write("capture", "rhythm_two_lights", rhythm)
