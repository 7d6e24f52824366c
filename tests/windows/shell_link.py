"""Reads a Windows shortcut (.lnk, the shell link format): the path it starts, its start
folder and its icon. Only what the installer's test needs: a shortcut to a local file."""
import struct

HEADER_SIZE = 0x4C
HAS_TARGET_ID_LIST = 0x01
HAS_LINK_INFO = 0x02
IS_UNICODE = 0x80
VOLUME_ID_AND_LOCAL_BASE_PATH = 0x01
# The optional texts after the link info, in the order they are stored, each flagged by
# a bit of the header's flags.
STRINGS = (("name", 0x04), ("relative_path", 0x08), ("working_dir", 0x10),
           ("arguments", 0x20), ("icon_location", 0x40))


class ShortcutError(ValueError):
    pass


def _nul_terminated(data, start, wide=False):
    if wide:
        end = start
        while data[end:end + 2] != b"\0\0":
            end += 2
        return data[start:end].decode("utf-16-le")
    return data[start:data.index(b"\0", start)].decode("latin-1")


def read_shortcut(data):
    """A dict with target (the local path the shortcut starts), icon_index and, where
    stored, the texts of STRINGS."""
    if len(data) < HEADER_SIZE or struct.unpack_from("<I", data, 0)[0] != HEADER_SIZE:
        raise ShortcutError("not a shortcut")
    flags, = struct.unpack_from("<I", data, 20)
    icon_index, = struct.unpack_from("<i", data, 56)
    at = HEADER_SIZE
    if flags & HAS_TARGET_ID_LIST:
        at += 2 + struct.unpack_from("<H", data, at)[0]
    shortcut = {"icon_index": icon_index, "target": None}
    if flags & HAS_LINK_INFO:
        size, header_size, info_flags = struct.unpack_from("<III", data, at)
        if info_flags & VOLUME_ID_AND_LOCAL_BASE_PATH:
            base, _, suffix = struct.unpack_from("<III", data, at + 16)
            if header_size >= 0x24:
                base_wide, suffix_wide = struct.unpack_from("<II", data, at + 28)
                shortcut["target"] = (_nul_terminated(data, at + base_wide, wide=True)
                                      + _nul_terminated(data, at + suffix_wide, wide=True))
            else:
                shortcut["target"] = _nul_terminated(data, at + base) + _nul_terminated(data, at + suffix)
        at += size
    wide = bool(flags & IS_UNICODE)
    for name, bit in STRINGS:
        if flags & bit:
            count, = struct.unpack_from("<H", data, at)
            at += 2
            length = count * (2 if wide else 1)
            # Wine counts the closing NUL as well; the format does not.
            shortcut[name] = data[at:at + length].decode("utf-16-le" if wide else "latin-1").rstrip("\0")
            at += length
    return shortcut
