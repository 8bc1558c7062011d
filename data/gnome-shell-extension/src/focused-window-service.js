// The extension's work, the same for every GNOME Shell version: the loader
// file of each version (extension-43.js, extension-45.js) brings Gio and GLib
// into scope and places this text where it says @SERVICE@ (scripts:
// data/gnome-shell-extension/assemble).
//
// GNOME Shell on Wayland tells no other program which window is in front or
// what it is called; Fokulator asks this extension instead. It answers that
// one question on the session bus and offers nothing that changes the desktop
// or runs what a caller sends: one method without arguments and two read-only
// properties, announced when they change (and as "no window" when the
// extension is turned off), so that readers need never ask.

const OBJECT_PATH = '/org/fokulator/FocusedWindow';
const INTERFACE_XML = `
<node>
  <interface name="org.fokulator.FocusedWindow">
    <method name="GetTitle">
      <arg type="b" direction="out" name="has_window"/>
      <arg type="s" direction="out" name="title"/>
    </method>
    <property name="HasWindow" type="b" access="read"/>
    <property name="Title" type="s" access="read"/>
  </interface>
</node>`;

// The only object the bus sees: GDBus dispatches just what the interface
// declares to it, and it has nothing beyond those answers.
class FocusedWindowAnswers {
    constructor(service) {
        this._service = service;
    }

    GetTitle() {
        return this._service.current();
    }

    get HasWindow() {
        return this._service.current()[0];
    }

    get Title() {
        return this._service.current()[1];
    }
}

class FocusedWindowService {
    constructor() {
        this._exported = null;
        this._focusHandler = 0;
        this._window = null;
        this._titleHandler = 0;
        this._announced = null;
    }

    enable() {
        this._exported = Gio.DBusExportedObject.wrapJSObject(
            INTERFACE_XML, new FocusedWindowAnswers(this));
        this._exported.export(Gio.DBus.session, OBJECT_PATH);
        this._focusHandler = global.display.connect('notify::focus-window',
            () => this._followFocus());
        this._followFocus();
    }

    disable() {
        global.display.disconnect(this._focusHandler);
        this._focusHandler = 0;
        this._watchTitleOf(null);
        // Readers keep the last news: the end is news too, or a reader would
        // go on counting the window that was in front when the extension was
        // turned off or the screen locked.
        this._announceNothing();
        this._exported.unexport();
        this._exported = null;
        this._announced = null;
    }

    // [has_window, title]; a window without a title yet gives ''.
    current() {
        const window = global.display.focus_window;
        if (!window)
            return [false, ''];
        return [true, window.title ?? ''];
    }

    _followFocus() {
        this._watchTitleOf(global.display.focus_window);
        this._announce();
    }

    _watchTitleOf(window) {
        if (window === this._window)
            return;
        if (this._window)
            this._window.disconnect(this._titleHandler);
        this._window = window;
        this._titleHandler = window
            ? window.connect('notify::title', () => this._announce())
            : 0;
    }

    _announceNothing() {
        this._announceState(false, '');
    }

    _announce() {
        const [hasWindow, title] = this.current();
        this._announceState(hasWindow, title);
    }

    _announceState(hasWindow, title) {
        const last = this._announced;
        if (last && last[0] === hasWindow && last[1] === title)
            return;
        this._announced = [hasWindow, title];
        // Both go out in one PropertiesChanged, so a reader never sees the
        // new title with the old HasWindow.
        this._exported.emit_property_changed('HasWindow', GLib.Variant.new_boolean(hasWindow));
        this._exported.emit_property_changed('Title', GLib.Variant.new_string(title));
        this._exported.flush();
    }
}
