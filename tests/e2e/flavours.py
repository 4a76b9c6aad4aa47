"""The three flavours of Quorven.dll, as NSIS names its plug-in folders,
and what the end-to-end tests need to know of each: how an installer of
that flavour is declared, which registry view it reads by default, how the
texts it writes are decoded.

All of them run in one 64-bit Wine prefix. An x86 installer reads the
32-bit registry view (WOW6432Node under HKLM\\Software) until SetRegView 64,
an amd64 installer the 64-bit one until SetRegView 32.
"""
import codecs
from dataclasses import dataclass

# Wine's ANSI code page in the test environment (LC_ALL=C.UTF-8).
ANSI_CODE_PAGE = "cp1252"

# Registry views named by their relation to a flavour: the one its
# installers read by default, and the other one.
OWN_VIEW = "own"
OTHER_VIEW = "other"


def _undefined_as_is(error):
    # The five bytes that Windows-1252 leaves undefined convert to the
    # control characters of their value, as MultiByteToWideChar does.
    bad = error.object[error.start:error.end]
    return "".join(chr(b) for b in bad), error.end


codecs.register_error("quorven-ansi", _undefined_as_is)


def ansi_text(data):
    """The Unicode text of bytes in the ANSI code page: one character a
    byte, so nothing is lost and nothing is equal that was not."""
    return data.decode(ANSI_CODE_PAGE, errors="quorven-ansi")


@dataclass(frozen=True)
class Flavour:
    name: str  # the NSIS plug-in folder
    unicode: bool
    bits: int  # 32 or 64

    @property
    def script_header(self):
        """The installer script's first lines for this flavour."""
        if self.bits == 64:
            return ["Target %s" % self.name]
        return ["Unicode %s" % ("true" if self.unicode else "false")]

    @property
    def file_write(self):
        """The NSIS command that writes a text into a result file."""
        return "FileWriteUTF16LE" if self.unicode else "FileWrite"

    @property
    def message_box(self):
        """The user32 function that the DLL shows its boxes with."""
        return "MessageBoxW" if self.unicode else "MessageBoxA"

    @property
    def objdump(self):
        return ("x86_64" if self.bits == 64 else "i686") + "-w64-mingw32-objdump"

    @property
    def pe_machine(self):
        """IMAGE_FILE_HEADER.Machine of a DLL of this flavour."""
        return 0x8664 if self.bits == 64 else 0x14C

    def view(self, which):
        """A registry view (32 or 64) from OWN_VIEW, OTHER_VIEW or a number."""
        if which == OWN_VIEW:
            return self.bits
        if which == OTHER_VIEW:
            return 96 - self.bits
        if which in (32, 64):
            return which
        raise ValueError("no registry view %r" % (which,))

    def set_reg_view(self, which):
        """The argument of SetRegView: 32, 64 or default."""
        return "default" if which == "default" else str(self.view(which))

    def decode(self, data):
        """The text of a result file that an installer of this flavour
        wrote: UTF-16LE after a byte order mark, or ANSI bytes."""
        if not self.unicode:
            return ansi_text(data)
        if not data.startswith(codecs.BOM_UTF16_LE):
            raise ValueError("a Unicode installer's file without its BOM")
        return data[2:].decode("utf-16-le", errors="surrogatepass")


FLAVOURS = (
    Flavour("x86-ansi", unicode=False, bits=32),
    Flavour("x86-unicode", unicode=True, bits=32),
    Flavour("amd64-unicode", unicode=True, bits=64),
)
BY_NAME = {f.name: f for f in FLAVOURS}
ALL = tuple(f.name for f in FLAVOURS)
UNICODE = tuple(f.name for f in FLAVOURS if f.unicode)
