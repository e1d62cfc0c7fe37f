"""Ogg Vorbis encoding through the system's libogg, libvorbis and libvorbisenc (Debian's
libvorbisenc2), for the generators that make sounds kept in the tree."""

import ctypes


class OggPage(ctypes.Structure):
    _fields_ = [("header", ctypes.POINTER(ctypes.c_ubyte)), ("header_len", ctypes.c_long),
                ("body", ctypes.POINTER(ctypes.c_ubyte)), ("body_len", ctypes.c_long)]


class OggPacket(ctypes.Structure):
    _fields_ = [("packet", ctypes.POINTER(ctypes.c_ubyte)), ("bytes", ctypes.c_long), ("b_o_s", ctypes.c_long),
                ("e_o_s", ctypes.c_long), ("granulepos", ctypes.c_int64), ("packetno", ctypes.c_int64)]


def encode(samples, rate):
    """The mono samples (floats in [-1, 1]) at the rate as Ogg Vorbis bytes (quality 0.3)."""
    ogg = ctypes.CDLL("libogg.so.0")
    vorbis = ctypes.CDLL("libvorbis.so.0")
    enc = ctypes.CDLL("libvorbisenc.so.2")
    # The library's state records are only passed by address: generous opaque blocks.
    info, comment, dsp, block, stream = (ctypes.create_string_buffer(n) for n in (512, 256, 2048, 4096, 8192))
    vorbis.vorbis_info_init(info)
    if enc.vorbis_encode_init_vbr(info, 1, rate, ctypes.c_float(0.3)) != 0:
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
    return bytes(data)
