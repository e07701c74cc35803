#!/usr/bin/env python3
"""What a screen reader receives from the running program over the AT-SPI bus.

Starts its own X server (Xvfb, 1366 x 768), D-Bus session and accessibility bus, runs
Lu2957HID-sim in a fresh program folder (its first start) and reads the windows through
pyatspi as a screen reader does:
  - every window opens wholly in view: the main window on the screen, each child inside the
    main window's area;
  - every shown list gives its current entry (its name) and its caption ("labelled by");
  - the register bits give their state, also after a toggle, value labels their captions;
  - a grid's value is heard with the captions over it and beside it (its headers);
  - pictures, panels, the progress bar and a cell's editor have names, units their fields;
  - nothing shown reads as a component name;
  - Tab and Shift+Tab leave every grid, the arrows move inside; in the RAM grid Tab walks
    the cells row after row, Escape leaves it at once, Ctrl+Home and Ctrl+End reach its ends;
  - the RAM view's keypad and menu open from the keyboard, the menu named as its view with
    its first item current; after a keypad write the focus is back on the cell, which
    reads its new value, the bus tells of the cell's new name (a client that keeps what it
    heard has it), and a cell's colours are said in words; a hint loaded from a .ram file
    is said too;
  - the bit and RAM grids are heard with their captions ("Bit 7" to "Bit 0", the registers'
    names; "0" to "F", the rows' addresses); a bit chosen with "=1" or "=0" in its menu
    tells the bus of its new name and checked state;
  - a write (a keypad, a bit's menu, a value typed into the word grid, a loaded .ram file)
    tells the bus of every cell it changed, in the RAM and register views alike.

Usage: ScreenReaderBusTest.py <Lu2957HID-sim> <INCLUDE folder>
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SCREEN_W, SCREEN_H = 1366, 768
MAIN_TITLE = "LU2957 OKTAVIN HID V1.2"

# The component names of the windows below: a person never hears one (a name that is also
# a caption somewhere, such as "SaveData" or "ENLDO", is left out).
COMPONENT_NAMES = set("""
ADCForm AnxADC BADC BADCRead BRDADC BTempRead Button2 Button4 BtClose BtMore CADCBRY CFunADC
CHFULL CLPT CMAVR COMOSR CatchADC CbSeluP ChADCTemp ChTemper ChamberCOM ChamberSelect ComFun
DownLoadFluke1 DownloadPower1 DownloadReg1 ECompare EGv EModenum ENSave ENum ENumD EREFV ETMPBG
ETMPScale ETempCount Edit2 FLUKE FPower FastRead FkNOINT Fluke1 FlukeCOM FlukeGd FlukeSelect
Gauge1 GroupBox1 INX00 INX01 INX10 INX11 LHint LK330mV LK3V LKENTER LLDO Label1 Label13 Label2
Label3 Label4 Label5 Label6 Label7 Label8 LuPopSelHex Lu_RAM Lu_Reg2 Lu_UP MainMenu1 MainPanel
MdiArea MemoryF Memu_File Menu_Option Menu_ReadAdc Menu_ReadRAM NPointIndex OneGain0off
OneGain0on OneGain1off OneGain1on PBank0 PBank1 PBank2 PBank3 PBank4 PBase PDlyT PENADC PENRB
PEXOSC PFRb PInterSet PMenuBit PMenuIND PMenuReg PPAGE2 PPAGE3 PPAGE4 PPage1 PREFOS PSDOH PTemp
PVINN1 PVINN2 PVINP1 PVINP2 Panel1 Panel10 Panel13 Panel2 Panel5 Photo PnlCycle PnlHint
PnlIND0_1 PnlIND0_2 PnlIND0_B PnlIND1_1 PnlIND1_2 PnlIND1_B PnlPC PnlStatus PnlWork PnlWork_B
PopupMenu1 Power1 PowerCOM PowerGd PowerSelect RegChg Regist SByteReg SGD SMenu_ADC SMenu_Option
SMenu_RAM SMenu_REG SREG SWordReg SaveFluke1 SavePower1 SaveReg1 SelIOLPT SelLPT ShowChart
StatusBar1 StatusPanel0 StatusPanel1 StatusPanel2 TBar TBg TMP TMPCNTSET TMPData TMPGrid TTest
TXADC TXADCOMD TXADCObit TXADGN TXADGNS TXBaud TXCOM TXDCSET TXDCSETS TXENOB TXFRb TXINX TXLDO
TXNFREE TXNrms TXOSR TXOffset TXPGAGN TXPGAGNS TXParity TXREFOS TXScale TXVPP TXVRMS Timer1
ToolBar1 USBScan VERBUFFoff0 VERBUFFoff1 VERBUFFon0 VERBUFFon1
""".split())

# The menu entries that show the windows, and the titles of those windows.
WINDOWS = [("RAM Panel", "記憶體"), ("REG Panel", "暫存器"), ("ADC Panel", "ADC"), ("ENOB Test", "Analyse ADC"),
           ("連續讀取", "Temperature Test"), ("Fluke", "FLUKE-5500"), ("Power", "Power Supply")]

# The grids Tab must leave, by the names they read as.
GRIDS = ["Byte registers", "Word registers", "Bit registers", "Samples", "Temperature points",
         "Register steps", "Results", "FLUKE-5500 steps", "Power supply steps"]

# The grids whose first row holds the captions of their columns and whose first column
# those of their rows (the register grids: names over values, no row captions).
CAPTION_GRIDS = ["Byte registers", "Word registers", "Temperature points", "Register steps", "Results",
                 "FLUKE-5500 steps", "Power supply steps"]
NAME_ROW_GRIDS = ["Byte registers", "Word registers"]

# The sweep window's fields and the units shown after them.
UNITS = {"輸入開始溫度": "攝氏度", "等待溫度穩定時間": "分", "Power Supply Delay Time": "ms"}

# The ENOB window's results and the captions they read with.
RESULTS = ["ENOB", "Noise Free", "Average", "Vp-p Noise", "RMS Noise"]

failures = []


class StartError(RuntimeError):
    """The X server, the buses or the program did not start: no check has run."""


def Fail(text):
    failures.append(text)
    print("FAIL: " + text, flush=True)


def Pump():
    """Hands the bus's events that came in to their listeners (FocusHeard)."""
    if "pyatspi" in globals():
        from gi.repository import GLib
        context = GLib.MainContext.default()
        while context.iteration(False):
            pass


def Poll(what, timeout=30.0, step=0.1):
    """what() until it gives something true, for at most timeout seconds."""
    end = time.monotonic() + timeout
    while True:
        Pump()
        try:
            got = what()
        except Exception:  # an object that went away while asked: ask again
            got = None
        if got or time.monotonic() > end:
            return got
        time.sleep(step)


class Session:
    """An X server, a D-Bus session with the accessibility bus, and the program."""

    def __init__(self, program, include):
        self.procs = []
        self.last_click = 0.0
        self.dir = tempfile.mkdtemp(prefix="lu-atspi-")
        self.env = dict(os.environ)
        for name in ("QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "DISPLAY",
                     "WAYLAND_DISPLAY"):
            self.env.pop(name, None)
        self.env["XDG_RUNTIME_DIR"] = self.dir
        self.folder = os.path.join(self.dir, "program")
        os.mkdir(self.folder)
        self.program = os.path.join(self.folder, os.path.basename(program))
        try:
            os.link(program, self.program)
        except OSError:
            shutil.copy2(program, self.program)
        shutil.copytree(include, os.path.join(self.folder, "INCLUDE"))

    def Start(self):
        self.StartX()
        self.StartBuses()

    def Spawn(self, args, **kw):
        p = subprocess.Popen(args, env=self.env, start_new_session=True, **kw)
        self.procs.append(p)
        return p

    def StartX(self):
        read, write = os.pipe()
        self.xlog = open(os.path.join(self.dir, "xvfb.log"), "wb")
        self.Spawn(["Xvfb", "-displayfd", str(write), "-screen", "0", "%dx%dx24" % (SCREEN_W, SCREEN_H),
                    "-nolisten", "tcp"], pass_fds=(write,), stdout=self.xlog, stderr=subprocess.STDOUT)
        os.close(write)
        number = b""
        with os.fdopen(read, "rb") as pipe:
            number = pipe.readline().strip()  # written once the server takes clients
        if not number:
            raise StartError("Xvfb did not start")
        self.env["DISPLAY"] = ":" + number.decode()

    def StartBuses(self):
        bus = self.Spawn(["dbus-daemon", "--session", "--nofork", "--print-address=1"], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL)
        address = bus.stdout.readline().decode().strip()
        if not address:
            raise StartError("dbus-daemon did not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        self.Spawn(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
        # Nothing may ask the accessibility bus before the launcher offers it.
        ask = ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
               "org.a11y.Bus.GetAddress"]
        if not Poll(lambda: subprocess.run(ask, env=self.env, capture_output=True).returncode == 0, 30):
            raise StartError("the accessibility bus did not come up")

    def StartProgram(self):
        env = dict(self.env)
        env.update(QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
        env["ASAN_OPTIONS"] = "detect_leaks=0"
        self.log = open(os.path.join(self.dir, "program.log"), "wb")
        self.app_proc = subprocess.Popen([self.program], cwd=self.folder, env=env, stdout=self.log,
                                         stderr=subprocess.STDOUT, start_new_session=True)
        self.procs.insert(0, self.app_proc)

    def Key(self, *keys):
        subprocess.run(["xdotool", "key", "--clearmodifiers"] + list(keys), env=self.env, check=True)

    def Type(self, text):
        subprocess.run(["xdotool", "type", "--clearmodifiers", "--delay", "20", text], env=self.env, check=True)

    def Click(self, x, y):
        # Two clicks closer than the double-click time are a double-click (a keypad in a grid).
        time.sleep(max(0.0, self.last_click + 0.8 - time.monotonic()))
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], env=self.env, check=True)
        self.last_click = time.monotonic()

    def FocusMainWindow(self):
        ids = subprocess.run(["xdotool", "search", "--name", re.escape(MAIN_TITLE)], env=self.env,
                             capture_output=True, text=True).stdout.split()
        for wid in ids:
            subprocess.run(["xdotool", "windowfocus", "--sync", wid], env=self.env, capture_output=True)

    def Dump(self):
        """The program's and the X server's own words, after a failure."""
        for name in ("program.log", "xvfb.log"):
            try:
                with open(os.path.join(self.dir, name), errors="replace") as log:
                    print("---- %s\n%s" % (name, log.read()[-4000:]), flush=True)
            except OSError:
                pass

    def Close(self):
        for p in self.procs:
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        for p in self.procs:
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait()
        for log in (getattr(self, "log", None), getattr(self, "xlog", None)):
            if log:
                log.close()
        shutil.rmtree(self.dir, ignore_errors=True)


# ---- reading the bus ---------------------------------------------------------------------

FOCUS_HEARD = []  # what the bus said took the focus, in order
CHANGES_HEARD = []  # (event type, source) of the name, description and checked changes told


def FocusHeard(event):
    if event.detail1:
        FOCUS_HEARD.append(event.source)


def ChangeHeard(event):
    CHANGES_HEARD.append((event.type, event.source))


def LastFocusHeard():
    Pump()
    return FOCUS_HEARD[-1] if FOCUS_HEARD else None


def HeardOfCell(kind, grid, index):
    """The bus told kind (an event type) of cell index of grid since CHANGES_HEARD was emptied."""
    Pump()
    for heard, source in CHANGES_HEARD:
        try:
            if heard == kind and source.getRoleName() == "table cell" and source.getIndexInParent() == index \
                    and source.parent.name == grid.name:
                return True
        except Exception:  # an object that went away
            pass
    return False


CHANGE_KINDS = ("object:property-change:accessible-name", "object:property-change:accessible-description",
                "object:state-changed:checked")
WRITTEN_GRIDS = ["Byte registers", "Word registers", "Bit registers", "RAM"]


def SaidNow(grid):
    """What each cell of grid says, read afresh (no cached value): name, description, checked."""
    said = {}
    for i in range(grid.childCount):
        cell = grid.getChildAtIndex(i)
        if cell is None or cell.getRoleName() != "table cell":
            continue
        cell.clear_cache()
        said[i] = (cell.name, cell.description, cell.getState().contains(pyatspi.STATE_CHECKED))
    return said


def SaidBefore(app):
    """What the cells of the grids a write may change say, before it."""
    del CHANGES_HEARD[:]
    return {name: SaidNow(Find(app, "table", name)) for name in WRITTEN_GRIDS}


def Untold(app, before):
    """The changes since before, per grid, that the bus has not told of."""
    untold = {}
    for name in WRITTEN_GRIDS:
        grid = Find(app, "table", name)
        for index, now in SaidNow(grid).items():
            was = before[name].get(index)
            for k, kind in enumerate(CHANGE_KINDS):
                if was is not None and was[k] != now[k] and not HeardOfCell(kind, grid, index):
                    untold.setdefault(name, []).append("cell %d %s '%s' (was '%s')"
                                                       % (index, kind.split(":")[-1], now[k], was[k]))
    return untold


def CheckChangesTold(what, app, before):
    """Every cell of those grids whose name, description or checked state changed since before
    was told of it on the bus (whichever view the write came from): a client that keeps what
    it heard has the new value."""
    end = time.monotonic() + 10
    while True:
        Pump()
        untold = Untold(app, before)
        if not untold or time.monotonic() > end:
            break
        time.sleep(0.2)
    for name, changes in untold.items():
        Fail("%s: the bus tells nothing of %d change(s) in grid '%s': %s" % (what, len(changes), name,
                                                                          "; ".join(changes[:4])))


def MenuHeard(first, view):
    """The last focus heard is the item first of a menu named as the window view."""
    heard = LastFocusHeard()
    return heard is not None and heard.getRoleName() == "menu item" and heard.name == first and \
        heard.parent is not None and heard.parent.name.startswith(view)


def Showing(a):
    return a.getState().contains(pyatspi.STATE_SHOWING)


def Focused(a):
    return a.getState().contains(pyatspi.STATE_FOCUSED)


def Children(a):
    for i in range(a.childCount):
        c = a.getChildAtIndex(i)
        if c is not None:
            yield c


def Walk(a, shown_only=True, into_tables=False):
    """a and everything under it (only what shows, and no table cells unless asked)."""
    stack = [a]
    while stack:
        x = stack.pop()
        yield x
        if x.getRoleName() == "table" and not into_tables:
            continue
        for c in Children(x):
            if not shown_only or Showing(c):
                stack.append(c)


def Find(root, role, name=None, shown_only=True):
    for x in Walk(root, shown_only):
        if x.getRoleName() == role and (name is None or x.name == name):
            return x
    return None


def Extents(a):
    e = a.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return (e.x, e.y, e.width, e.height)


def Inside(inner, outer):
    x, y, w, h = inner
    ox, oy, ow, oh = outer
    return ox <= x and oy <= y and x + w <= ox + ow and y + h <= oy + oh


def Captions(a):
    names = []
    for r in a.getRelationSet():
        if r.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            names += [r.getTarget(i).name for i in range(r.getNTargets())]
    return names


def Program():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in Children(desktop):
        if app.name == "Lu2957HID-sim":
            for w in Children(app):
                if w.name.startswith(MAIN_TITLE):
                    return app
    return None


def MainFrame(app):
    return next(w for w in Children(app) if w.name.startswith(MAIN_TITLE))


def Do(a, action=0):
    if a is None:
        raise LookupError("no such control shown")
    a.queryAction().doAction(action)


def StatusPanel(app, n):
    return next(x for x in Walk(app) if x.getRoleName() == "label" and x.description == "Status panel %d" % n)


# ---- the checks --------------------------------------------------------------------------

def CheckFirstStartGeometry(app, area, children):
    main = Extents(MainFrame(app))
    if not Inside(main, (0, 0, SCREEN_W, SCREEN_H)):
        Fail("main window %s not on the %dx%d screen" % (main, SCREEN_W, SCREEN_H))
    for title, frame in children.items():
        e = Extents(frame)
        if not Inside(e, area):
            Fail("window '%s' at %s not wholly inside the main window's area %s" % (title, e, area))


def CheckLists(app):
    lists = [x for x in Walk(app) if x.getRoleName() == "combo box"]
    if len(lists) < 9:
        Fail("only %d lists shown" % len(lists))
    with_entry = 0
    for lst in lists:
        items = [i.name for i in Walk(lst, shown_only=False) if i.getRoleName() == "list item"]
        captions = [c for c in Captions(lst) if c.strip()]
        where = "list '%s' (captions %s)" % (lst.name, captions)
        if not captions:
            Fail(where + ": no caption through 'labelled by'")
            continue
        for c in captions:
            if c.strip() in COMPONENT_NAMES:
                Fail(where + ": caption is a component name")
        if lst.name in items:
            with_entry += 1
        elif lst.name != captions[0]:
            Fail(where + ": name is neither an entry of the list nor, with none chosen, its caption")
    if with_entry < len(lists) // 2:
        Fail("only %d of %d lists read as their current entry" % (with_entry, len(lists)))
    return len(lists)


def CheckBits(app):
    grid = Find(app, "table", "Bit registers")
    table = grid.queryTable()
    bits = 0
    for row in range(table.nRows):
        for col in range(1, table.nColumns):
            cell = table.getAccessibleAt(row, col)
            if cell is None or cell.name == "-":
                continue
            bits += 1
            m = re.fullmatch(r"(\S+) = ([01])", cell.name)
            if not m:
                Fail("bit cell '%s' (row %d, column %d) gives no state" % (cell.name, row, col))
                continue
            if (m.group(2) == "1") != cell.getState().contains(pyatspi.STATE_CHECKED):
                Fail("bit cell '%s' reads other than its checked state" % cell.name)
    if bits < 24:
        Fail("only %d bit cells on the bus" % bits)
    # A bit changed from the ADC window shows in its cell.
    panel = Find(app, "check box", "ENLDO")
    was = panel.getState().contains(pyatspi.STATE_CHECKED)
    Do(panel)
    want = "ENLDO = %d" % (0 if was else 1)

    def Cell():
        t = Find(app, "table", "Bit registers").queryTable()
        return next((t.getAccessibleAt(r, c) for r in range(t.nRows) for c in range(1, t.nColumns)
                     if t.getAccessibleAt(r, c).name == want), None)
    cell = Poll(Cell, 10)
    if not cell:
        Fail("the ENLDO bit cell does not follow the ADC window's ENLDO")
    elif cell.getState().contains(pyatspi.STATE_CHECKED) == was:
        Fail("the ENLDO bit cell reads '%s' but its checked state stayed as it was" % cell.name)
    if Find(app, "check box", "ENLDO").getState().contains(pyatspi.STATE_CHECKED) == was:
        Fail("the ENLDO switch's checked state stayed as it was after a toggle")


def CheckValueLabels(app):
    labels = [x for x in Walk(app) if x.getRoleName() == "label"]
    for caption in RESULTS:
        found = [x for x in labels if caption in Captions(x)]
        if not found:
            Fail("no value label reads with its caption '%s'" % caption)
            continue
        try:
            float(found[0].name)
        except ValueError:
            Fail("the value under '%s' reads '%s', not a figure" % (caption, found[0].name))
    for x in labels:
        if x.description in COMPONENT_NAMES:
            Fail("label '%s' described as its component name '%s'" % (x.name, x.description))


def CheckHeaders(app):
    """A value cell is heard with its column's caption, and with its row's where the grid
    has a caption column; never with a column number."""
    for name in CAPTION_GRIDS:
        grid = Find(app, "table", name)
        if grid is None:
            Fail("grid '%s' not shown" % name)
            continue
        t = grid.queryTable()
        for col in range(t.nColumns):
            header = t.getColumnHeader(col)
            said = header.name if header is not None else None
            if said != t.getAccessibleAt(0, col).name:
                Fail("grid '%s': column %d heard as '%s', its caption is '%s'" % (name, col, said,
                                                                               t.getAccessibleAt(0, col).name))
        if name not in NAME_ROW_GRIDS and t.nRows > 2:
            header = t.getRowHeader(2)
            said = header.name if header is not None else None
            if said != t.getAccessibleAt(2, 0).name:
                Fail("grid '%s': row 2 heard as '%s', its caption is '%s'" % (name, said, t.getAccessibleAt(2, 0).name))


def CheckBitAndRamCaptions(app):
    """The bit grid's bits are heard with "Bit 7" to "Bit 0", its rows with the registers'
    names; the RAM grid's cells with their column "0" to "F" and their row's address."""
    t = Find(app, "table", "Bit registers").queryTable()
    for col in range(1, 9):
        header = t.getColumnHeader(col)
        said = header.name if header is not None else None
        if said != "Bit %d" % (8 - col):
            Fail("bit grid: column %d heard as '%s', not 'Bit %d'" % (col, said, 8 - col))
    for row in range(t.nRows):
        header = t.getRowHeader(row)
        said = header.name if header is not None else None
        if said != t.getAccessibleAt(row, 0).name:
            Fail("bit grid: row %d heard as '%s', its register is '%s'" % (row, said, t.getAccessibleAt(row, 0).name))
    t = Find(app, "table", "RAM").queryTable()
    for col in range(16):
        header = t.getColumnHeader(col)
        said = header.name if header is not None else None
        if said != "%X" % col:
            Fail("RAM grid: column %d heard as '%s'" % (col, said))
    for row in range(16):
        header = t.getRowHeader(row)
        said = header.name if header is not None else None
        if said != "%02X0" % row:
            Fail("RAM grid: row %d heard as '%s', not '%02X0'" % (row, said, row))


def CheckNames(app):
    """Pictures, panels and the progress bar have names; a unit goes with its field."""
    for x in Walk(app):
        if x.getRoleName() in ("image", "frame", "progress bar") and not x.name.strip():
            Fail("%s without a name under '%s'" % (x.getRoleName(), WindowOf(x.parent).name))
    bar = Find(app, "progress bar", shown_only=False)
    if bar is None or bar.name != "Capture progress":
        Fail("the progress bar reads '%s'" % (bar.name if bar else None))
    for field, unit in UNITS.items():
        x = Find(app, "text", field)
        if x is None or x.description != unit or unit not in Captions(x):
            Fail("the field '%s' is not said with its unit '%s'" % (field, unit))


def CheckNoComponentNames(app):
    for x in Walk(app):
        for said in (x.name, x.description):
            if said.strip() in COMPONENT_NAMES:
                Fail("%s '%s' (description '%s') reads as a component name" % (x.getRoleName(), x.name,
                                                                                  x.description))


def FocusedCell(grid):
    for c in Children(grid):
        if c.getRoleName() == "table cell" and Focused(c):
            return c.getIndexInParent()
    return None


def WindowOf(x):
    while x is not None and not (x.getRoleName() in ("frame", "dialog") and x.name):
        x = x.parent
    return x


def ClickInto(session, grid):
    """Brings the grid's window to the front and clicks its first cell (a header or name
    cell: no editor, keypad or menu opens): the grid has the focus, on that cell. Tried
    again while a window that just went (a keypad, a question) still holds the keyboard."""
    for _ in range(3):
        session.FocusMainWindow()
        WindowOf(grid).queryComponent().grabFocus()
        cell = grid.queryTable().getAccessibleAt(0, 0)
        x, y, w, h = Extents(cell)
        session.Click(x + w // 2, y + h // 2)
        if Poll(lambda: Focused(grid) and FocusedCell(grid) == cell.getIndexInParent(), 3):
            return True
    return False


def OnlyControl(grid):
    """The grid is the one control of its window that takes the focus."""
    for child in Children(WindowOf(grid)):
        for x in Walk(child):
            if x.getState().contains(pyatspi.STATE_FOCUSABLE) and not (x.getRoleName() == "table"
                                                                       and x.name == grid.name):
                return False
    return True


def CheckTabLeaves(session, app, name):
    """Into the grid by a click, Down inside it, Tab out; Shift+Tab back in, Shift+Tab out."""
    grid = Find(app, "table", name)
    if grid is None:
        Fail("grid '%s' not shown" % name)
        return
    if not ClickInto(session, grid):
        Fail("grid '%s' takes no focus" % name)
        return
    before = FocusedCell(grid)
    session.Key("Down")
    if not Poll(lambda: Focused(grid) and FocusedCell(grid) not in (None, before), 5):
        Fail("Down in grid '%s' does not move to another cell inside it" % name)
    inside = FocusedCell(grid)
    if OnlyControl(grid):
        # The one control of its window: Tab comes back to it, never from cell to cell, so
        # a Down after it lands right below where it was.
        table = grid.queryTable()
        row, col = table.getRowAtIndex(inside), table.getColumnAtIndex(inside)
        for keys in ("Tab", "shift+Tab"):
            row += 1
            below = table.getAccessibleAt(row, col).getIndexInParent()
            session.Key(keys, "Down")
            if not Poll(lambda: Focused(grid) and FocusedCell(grid) == below, 5):
                Fail("%s moves inside grid '%s', the one control of its window" % (keys, name))
        return
    for keys, back_in in (("Tab", "shift+Tab"), ("shift+Tab", None)):
        session.Key(keys)
        if not Poll(lambda: not Focused(grid), 5):
            Fail("%s does not leave grid '%s'" % (keys, name))
            return
        if back_in:
            session.Key(back_in)
            if not Poll(lambda: Focused(grid), 5):
                Fail("%s does not come back into grid '%s'" % (back_in, name))
                return


def CheckRamKeyboard(session, app):
    grid = Find(app, "table", "RAM")
    if not ClickInto(session, grid):
        Fail("the RAM grid takes no focus")
        return
    session.Key("F2")
    keypad = Poll(lambda: next((w for w in Children(app) if w.name.startswith("Ram0") and Showing(w)), None), 10)
    if not keypad:
        Fail("F2 in the RAM grid opens no keypad")
    else:
        session.Key("Escape")
        Poll(lambda: not Showing(keypad), 10)
    # The menu itself is a popup, which the bridge lists nowhere: it opens on its first item,
    # which the bus names with its menu; the keyboard picks its "Reset All Mark", whose
    # question shows.
    for keys in ("shift+F10", "Menu"):
        if not ClickInto(session, grid):
            Fail("the RAM grid takes no focus")
        session.Key(keys)
        if not Poll(lambda: MenuHeard("Set Mark", "記憶體"), 10):
            heard = LastFocusHeard()
            Fail("%s in the RAM grid opens no menu named as the view on its first item (last heard: %s '%s')"
                 % (keys, heard.getRoleName() if heard else None, heard.name if heard else None))
        session.Key("Down", "Down", "Down", "Return")
        question = Poll(lambda: next((w for w in Children(app) if w.name == "Warning" and Showing(w)), None), 10)
        if not question:
            Fail("%s in the RAM grid opens no menu (or not the RAM view's)" % keys)
        else:
            session.Key("Escape")
            Poll(lambda: not Showing(question), 10)


def CheckRamGrid(session, app):
    """Tab walks the cells, on into the next row; Escape leaves at once; Ctrl+Home and
    Ctrl+End reach the first and last cells."""
    grid = Find(app, "table", "RAM")
    t = grid.queryTable()
    at = lambda r, c: t.getAccessibleAt(r, c).getIndexInParent()
    if not ClickInto(session, grid):
        Fail("the RAM grid takes no focus")
        return
    for keys, row, col in (("ctrl+End", 15, 15), ("ctrl+Home", 0, 0), ("Tab", 0, 1), ("End", 0, 15), ("Tab", 1, 0)):
        session.Key(keys)
        if not Poll(lambda: Focused(grid) and FocusedCell(grid) == at(row, col), 5):
            Fail("%s in the RAM grid does not reach its cell (%d, %d)" % (keys, row, col))
    session.Key("Escape")
    if not Poll(lambda: not Focused(grid), 5):
        Fail("Escape does not leave the RAM grid")
    session.Key("shift+Tab")
    if not Poll(lambda: Focused(grid), 5):
        Fail("Shift+Tab does not come back into the RAM grid")


def CheckRamStates(session, app):
    """A keypad write: the focus is back on the cell, which reads its new value and that it
    changed. A mark set from the keyboard's menu is said too."""
    grid = Find(app, "table", "RAM")
    if not ClickInto(session, grid):
        Fail("the RAM grid takes no focus")
        return
    cell = FocusedCell(grid)
    want = "5A" if grid.getChildAtIndex(cell).name == "3C" else "3C"  # a value the cell does not show
    session.Key("F2")
    keypad = Poll(lambda: next((w for w in Children(app) if w.name.startswith("Ram0") and Showing(w)), None), 10)
    if not keypad or not Poll(lambda: Find(keypad, "text") is not None and Focused(Find(keypad, "text")), 10):
        Fail("F2 in the RAM grid opens no keypad that takes the keys")
        return
    before = SaidBefore(app)
    session.Key(want[0], want[1].lower())  # two digits: the keypad takes them and closes

    def Back():
        heard = LastFocusHeard()
        return heard is not None and heard.getRoleName() == "table cell" and heard.name == want and \
            heard.getIndexInParent() == cell and Focused(grid)
    if not Poll(Back, 10):
        heard = LastFocusHeard()
        Fail("after a keypad write the bus does not put the focus back on the cell with its new value "
             "(last heard: %s '%s'; keypad showing: %s, grid focused: %s, the cell reads '%s')"
             % (heard.getRoleName() if heard else None, heard.name if heard else None, Showing(keypad),
                Focused(grid), grid.getChildAtIndex(cell).name))
    elif "changed" not in grid.getChildAtIndex(cell).description:
        Fail("the written cell does not say it changed (description '%s')" % grid.getChildAtIndex(cell).description)
    # A client that keeps the names it heard learns the new one.
    if not Poll(lambda: HeardOfCell("object:property-change:accessible-name", grid, cell), 10):
        Fail("after a keypad write the bus tells nothing of the cell's new name")
    CheckChangesTold("a RAM keypad write", app, before)
    session.Key("Right", "Menu", "Return")  # "Set Mark", the menu's first item
    marked = lambda: grid.getChildAtIndex(FocusedCell(grid))
    if not Poll(lambda: "marked" in marked().description, 10):
        Fail("a marked cell does not say so (description '%s')" % marked().description)


def KeyToCell(session, grid, key, row, col):
    """Into grid by a click on its first cell, then key to its cell (row, col): that cell's
    index, or None (and a failure) when the keyboard does not get there."""
    if not ClickInto(session, grid):
        Fail("grid '%s' takes no focus" % grid.name)
        return None
    index = grid.queryTable().getAccessibleAt(row, col).getIndexInParent()
    session.Key(key)
    if not Poll(lambda: Focused(grid) and FocusedCell(grid) == index, 5):
        Fail("%s in grid '%s' does not reach its cell (%d, %d)" % (key, grid.name, row, col))
        return None
    return index


def CheckBitMenu(session, app):
    """Return on a bit opens its menu on "=1", named as the register view; the choice writes
    the bit, and the bus tells of the cell's new name and checked state."""
    grid = Find(app, "table", "Bit registers")
    index = KeyToCell(session, grid, "Right", 0, 1)
    if index is None:
        return
    cell = grid.getChildAtIndex(index)
    was = cell.getState().contains(pyatspi.STATE_CHECKED)
    want = "%s = %d" % (cell.name.split(" = ")[0], 0 if was else 1)
    before = SaidBefore(app)
    session.Key("Return")
    if not Poll(lambda: MenuHeard("=1", "暫存器"), 10):
        heard = LastFocusHeard()
        Fail("Return on a bit opens no menu named as the view on '=1' (last heard: %s '%s')"
             % (heard.getRoleName() if heard else None, heard.name if heard else None))
    session.Key(*(["Down", "Return"] if was else ["Return"]))
    if not Poll(lambda: grid.getChildAtIndex(index).name == want, 10):
        Fail("the bit reads '%s' after its menu's choice, not '%s'" % (grid.getChildAtIndex(index).name, want))
    if not Poll(lambda: HeardOfCell("object:property-change:accessible-name", grid, index), 10):
        Fail("after '=1' or '=0' the bus tells nothing of the bit's new name")
    if not Poll(lambda: HeardOfCell("object:state-changed:checked", grid, index), 10):
        Fail("after '=1' or '=0' the bus tells nothing of the bit's new checked state")
    CheckChangesTold("'=1' or '=0'", app, before)


def CheckTypedValue(session, app):
    """A value typed into the word grid and taken with Enter: the bus tells of its cell's new
    name, and of every cell of the other views that shows the register."""
    grid = Find(app, "table", "Word registers")
    index = KeyToCell(session, grid, "Down", 1, 0)
    if index is None:
        return
    want = "4321" if grid.getChildAtIndex(index).name == "1234" else "1234"
    before = SaidBefore(app)
    session.Key(*want, "Return")
    if not Poll(lambda: SaidNow(grid)[index][0] == want, 10):
        Fail("the word cell reads '%s' after typing %s and Enter" % (grid.getChildAtIndex(index).name, want))
    CheckChangesTold("a value typed into the word grid", app, before)


def CheckRamHint(session, app):
    """A hint loaded from a .ram file (through the RAM view's menu and the open dialog) is
    said with its cell."""
    path = os.path.join(session.dir, "hint.ram")
    lines = ["%02X" % (addr * 7 & 0xFF) for addr in range(512)]  # most cells change
    for addr in range(512):
        lines += [" 0 1" if addr == 5 else " 0 0", "8421504", "heater on" if addr == 5 else ""]
    with open(path, "w", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")
    grid = Find(app, "table", "RAM")
    if not ClickInto(session, grid):
        Fail("the RAM grid takes no focus")
        return
    before = SaidBefore(app)
    session.Key("Menu", *(["Down"] * 7), "Return")  # "Load RAM Data"
    dialog = Poll(lambda: next((w for w in Children(app) if w.name == "Load RAM Data" and Showing(w)), None), 15)
    if not dialog:
        Fail("the RAM view's menu opens no 'Load RAM Data' dialog")
        return
    time.sleep(0.5)
    session.Type(path)
    session.Key("Return")
    cell = grid.queryTable().getAccessibleAt(0, 5)
    if not Poll(lambda: "hint" in cell.description, 20):
        Fail("a hint loaded from a .ram file is not said with its cell (description '%s')" % cell.description)
    CheckChangesTold("a .ram file loaded", app, before)


def CheckCellEditor(session, app):
    """F2 on a cell of the sweep's point table edits it: the editor reads as the cell."""
    grid = Find(app, "table", "Temperature points")
    if not ClickInto(session, grid):
        Fail("the point table takes no focus")
        return
    session.Key("Down", "Right", "F2")
    # The editor lies outside the table's cells: the bus names it when it takes the focus.
    editor = Poll(lambda: next((x for x in [LastFocusHeard()] if x is not None and x.getRoleName() == "text"), None), 10)
    if editor is None:
        Fail("F2 opens no editor on the point table")
        return
    if editor.name != "溫度 1":
        Fail("the point table's editor reads '%s'" % editor.name)
    session.Key("Escape")


def OpenSetup(session, app):
    """Option > Setup by the mouse: the modal window holds the caller of an action."""
    option = Find(app, "menu item", "Option")
    x, y, w, h = Extents(option)
    session.Click(x + w // 2, y + h // 2)
    setup = Poll(lambda: Find(app, "menu item", "Setup"), 10)
    if not setup:
        Fail("the Option menu does not open")
        return None
    x, y, w, h = Extents(setup)
    session.Click(x + w // 2, y + h // 2)
    return Poll(lambda: next((d for d in Children(app) if d.getRoleName() == "dialog" and Showing(d)), None), 15)


def Run(session):
    session.StartProgram()
    app = Poll(lambda: Program() or session.app_proc.poll() is not None, 90, 0.2)
    if app is True or not app:
        raise StartError("the program did not come onto the accessibility bus")
    main = MainFrame(app)
    area_pane = Poll(lambda: Find(main, "layered pane"), 20)

    Do(Find(main, "menu item", "USB Scan", shown_only=False))
    if not Poll(lambda: StatusPanel(app, 0).name == "USB On Line", 30):
        Fail("USB Scan did not connect the simulated board")

    opened = {}
    for entry, title in WINDOWS:
        Do(Find(main, "menu item", entry, shown_only=False))
        frame = Poll(lambda: next((f for f in Children(area_pane) if f.name.startswith(title)), None), 20)
        if frame is None or not Poll(lambda: Showing(frame), 10):
            Fail("'%s' shows no window in view" % entry)
        if frame is not None:
            opened[frame.name] = frame
    CheckFirstStartGeometry(app, Extents(area_pane), opened)

    # A capture fills the ENOB window's results and samples grid.
    Do(Find(app, "push button", "Catch ADC"))
    if not Poll(lambda: StatusPanel(app, 2).name == "Read Compelete", 60):
        Fail("the capture did not complete")

    Check(CheckBits, app)
    Check(CheckValueLabels, app)
    Check(CheckHeaders, app)
    Check(CheckBitAndRamCaptions, app)
    Check(CheckSetup, session, app)
    for name in GRIDS:
        Check(CheckTabLeaves, session, app, name)
    Check(CheckRamGrid, session, app)
    Check(CheckCellEditor, session, app)
    Check(CheckRamKeyboard, session, app)
    Check(CheckRamStates, session, app)
    Check(CheckBitMenu, session, app)
    Check(CheckTypedValue, session, app)
    Check(CheckRamHint, session, app)


def Check(check, *args):
    """One check; what breaks it (a window or control not there) fails it, not the rest."""
    try:
        check(*args)
    except Exception as e:
        Fail("%s: %s: %s" % (check.__name__, type(e).__name__, e))


def CheckSetup(session, app):
    """With the options window open too: every list, and no component name anywhere."""
    dialog = OpenSetup(session, app)
    if dialog is None:
        Fail("Option > Setup shows no window")
    elif not Inside(Extents(dialog), (0, 0, SCREEN_W, SCREEN_H)):
        Fail("the options window is not wholly on the screen")
    print("lists read: %d" % CheckLists(app), flush=True)
    CheckNames(app)
    CheckNoComponentNames(app)
    if dialog is not None:
        Do(Find(dialog, "push button", "關閉"))
        Poll(lambda: not Showing(dialog), 10)


def RunOnce(program, include):
    session = Session(program, include)
    try:
        session.Start()
        os.environ.update(DISPLAY=session.env["DISPLAY"],
                          DBUS_SESSION_BUS_ADDRESS=session.env["DBUS_SESSION_BUS_ADDRESS"])
        global pyatspi
        import pyatspi  # reads the session bus from the environment set just above
        pyatspi.Registry.registerEventListener(FocusHeard, "object:state-changed:focused")
        pyatspi.Registry.registerEventListener(ChangeHeard, "object:property-change:accessible-name",
                                               "object:property-change:accessible-description",
                                               "object:state-changed:checked")
        started = time.monotonic()
        Run(session)
        print("done in %.1f s" % (time.monotonic() - started), flush=True)
    except (StartError, OSError) as e:
        print("not started: %s" % e, flush=True)
        session.Dump()
        return 3
    except Exception as e:  # a broken run is a failure, with the program's own words
        Fail("%s: %s" % (type(e).__name__, e))
        session.Dump()
    finally:
        session.Close()
    print("%d failure(s)" % len(failures))
    return 1 if failures else 0


def main():
    if len(sys.argv) == 4 and sys.argv[3] == "--once":
        return RunOnce(sys.argv[1], sys.argv[2])
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    # A machine under load may lose a start (a display taken in between, a slow bus): one
    # more, in a fresh process, since the accessibility library keeps its first bus.
    for attempt in range(2):
        rc = subprocess.run([sys.executable, sys.argv[0], sys.argv[1], sys.argv[2], "--once"]).returncode
        if rc != 3:
            return rc
    return 1


if __name__ == "__main__":
    sys.exit(main())
