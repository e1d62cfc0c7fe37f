#!/usr/bin/env python3
"""Makes the goal wall's shot sound "BallShoot338.ogg" (Ogg Vorbis, through the system's
libvorbisenc) beside this script; the file is kept in the tree and copied into the room's
resources by make_room_resources.py. Run again only to change the sound."""

import ctypes
import math
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))
RATE = 22050


def shot(length=0.35, seed=338):
    """A kick: a low thump falling in pitch under a short burst of noise."""
    rng = random.Random(seed)
    out = []
    for i in range(int(RATE * length)):
        t = i / RATE
        thump = math.sin(2 * math.pi * (120.0 - 140.0 * t) * t) * math.exp(-t * 14.0)
        hiss = (rng.random() * 2.0 - 1.0) * math.exp(-t * 40.0) * 0.35
        out.append(max(-1.0, min(1.0, 0.7 * thump + hiss)))
    return out


class OggPage(ctypes.Structure):
    _fields_ = [("header", ctypes.POINTER(ctypes.c_ubyte)), ("header_len", ctypes.c_long),
                ("body", ctypes.POINTER(ctypes.c_ubyte)), ("body_len", ctypes.c_long)]


class OggPacket(ctypes.Structure):
    _fields_ = [("packet", ctypes.POINTER(ctypes.c_ubyte)), ("bytes", ctypes.c_long), ("b_o_s", ctypes.c_long),
                ("e_o_s", ctypes.c_long), ("granulepos", ctypes.c_int64), ("packetno", ctypes.c_int64)]


def write_ogg(name, samples):
    ogg = ctypes.CDLL("libogg.so.0")
    vorbis = ctypes.CDLL("libvorbis.so.0")
    enc = ctypes.CDLL("libvorbisenc.so.2")
    # The library's state records are only passed by address: generous opaque blocks.
    info, comment, dsp, block, stream = (ctypes.create_string_buffer(n) for n in (512, 256, 2048, 4096, 8192))
    vorbis.vorbis_info_init(info)
    if enc.vorbis_encode_init_vbr(info, 1, RATE, ctypes.c_float(0.3)) != 0:
        raise RuntimeError("vorbis_encode_init_vbr failed")
    vorbis.vorbis_comment_init(comment)
    vorbis.vorbis_analysis_init(dsp, info)
    vorbis.vorbis_block_init(dsp, block)
    ogg.ogg_stream_init(stream, 172)
    data = bytearray()
    page = OggPage()

    def take_page():
        data.extend(ctypes.string_at(page.header, page.header_len))
        data.extend(ctypes.string_at(page.body, page.body_len))

    headers = [OggPacket(), OggPacket(), OggPacket()]
    vorbis.vorbis_analysis_headerout(dsp, comment, *[ctypes.byref(p) for p in headers])
    for packet in headers:
        ogg.ogg_stream_packetin(stream, ctypes.byref(packet))
    while ogg.ogg_stream_flush(stream, ctypes.byref(page)):
        take_page()

    vorbis.vorbis_analysis_buffer.restype = ctypes.POINTER(ctypes.POINTER(ctypes.c_float))
    packet = OggPacket()

    def drain():
        while vorbis.vorbis_analysis_blockout(dsp, block) == 1:
            vorbis.vorbis_analysis(block, None)
            vorbis.vorbis_bitrate_addblock(block)
            while vorbis.vorbis_bitrate_flushpacket(dsp, ctypes.byref(packet)):
                ogg.ogg_stream_packetin(stream, ctypes.byref(packet))
                while ogg.ogg_stream_pageout(stream, ctypes.byref(page)):
                    take_page()

    chunk = 1024
    for start in range(0, len(samples), chunk):
        part = samples[start:start + chunk]
        buffer = vorbis.vorbis_analysis_buffer(dsp, len(part))
        for i, value in enumerate(part):
            buffer[0][i] = value
        vorbis.vorbis_analysis_wrote(dsp, len(part))
        drain()
    vorbis.vorbis_analysis_wrote(dsp, 0)
    drain()
    while ogg.ogg_stream_flush(stream, ctypes.byref(page)):
        take_page()
    ogg.ogg_stream_clear(stream)
    vorbis.vorbis_block_clear(block)
    vorbis.vorbis_dsp_clear(dsp)
    vorbis.vorbis_comment_clear(comment)
    vorbis.vorbis_info_clear(info)
    with open(os.path.join(HERE, name), "wb") as out:
        out.write(bytes(data))



if __name__ == "__main__":
    write_ogg("BallShoot338.ogg", shot())
