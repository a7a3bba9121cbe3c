// One-line notes kept as text files in the folder "notes" of the working folder. The list shows
// the notes; choosing one shows its file below and puts it into the fields to edit. New empties
// the fields, Save writes the note under its name, Delete removes the chosen one.
import mivo.fx.Color;
import mivo.fx.FontMetrics;
import mivo.fx.Graphics;
import mivo.io.File;
import mivo.sys.Convert;
import mivo.ui.Button;
import mivo.ui.ControlEvent;
import mivo.ui.Edit;
import mivo.ui.Event;
import mivo.ui.Label;
import mivo.ui.ListBox;
import mivo.ui.MainWindow;
import mivo.ui.MessageBox;
import mivo.util.Vector;

public class Notes extends MainWindow {
    private static final String FOLDER = "notes";
    private static final String SUFFIX = ".txt";
    private static final int VIEW_Y = 96;
    private static final int VIEW_HEIGHT = 40;
    private static final int MAX_BYTES = 200;

    private ListBox list = new ListBox();
    private Edit name = new Edit();
    private Edit text = new Edit();
    private Button newButton = new Button("New");
    private Button saveButton = new Button("Save");
    private Button deleteButton = new Button("Delete");
    private String viewTitle = "";
    private String viewText = "";
    private MessageBox confirm;  // the question before a delete, while it is shown

    public void onStart() {
        File folder = new File(FOLDER);
        if (!folder.isDir()) folder.createDir();
        add(list, 4, 4, width - 8, 50);
        add(new Label("Name"), 4, 58, 34, 16);
        add(name, 40, 58, width - 44, 16);
        add(new Label("Note"), 4, 77, 34, 16);
        add(text, 40, 77, width - 44, 16);
        add(newButton, 4, height - 22, 46, 18);
        add(saveButton, 57, height - 22, 46, 18);
        add(deleteButton, 110, height - 22, 46, 18);
        name.setMaxLength(20);
        text.setMaxLength(MAX_BYTES);
        refresh(null);
    }

    // Lists the notes in alphabetical order and selects the one named, if any.
    private void refresh(String select) {
        list.removeAll();
        String[] files = new File(FOLDER).listDir();
        Vector names = new Vector();
        for (int i = 0; files != null && i < files.length; i++) {
            if (!files[i].endsWith(SUFFIX)) continue;
            String note = files[i].substring(0, files[i].length() - SUFFIX.length());
            int at = names.size();
            while (at > 0 && ((String) names.get(at - 1)).compareTo(note) > 0) at--;
            names.insert(at, note);
        }
        for (int i = 0; i < names.size(); i++) {
            list.add((String) names.get(i));
            if (names.get(i).equals(select)) list.setSelectedIndex(i);
        }
    }

    private static String pathOf(String note) {
        return FOLDER + "/" + note + SUFFIX;
    }

    private void open(String note) {
        File file = new File(pathOf(note), File.READ_ONLY);
        byte[] bytes = new byte[MAX_BYTES];
        int count = file.isOpen() ? file.readBytes(bytes, 0, MAX_BYTES) : -1;
        int length = file.getLength();
        file.close();
        if (count < 0) {
            show(note, "(cannot be read)");
            return;
        }
        String content = new String(bytes, 0, count);
        name.setText(note);
        text.setText(content);
        text.setCursorPos(0);  // the start of a long note in view
        show(note + SUFFIX + ", " + Convert.toString(length) + " bytes", content);
    }

    private void save() {
        String note = name.getText().trim();
        if (note.length() == 0 || note.indexOf('/') >= 0 || note.indexOf('\\') >= 0) {
            show("Give the note a name", "");
            name.requestFocus();
            return;
        }
        File file = new File(pathOf(note), File.CREATE);
        byte[] bytes = text.getText().getBytes();
        boolean written = file.isOpen() && file.writeBytes(bytes, 0, bytes.length) == bytes.length;
        file.close();
        if (!written) {
            show("Not saved", pathOf(note));
            return;
        }
        refresh(note);
        open(note);
    }

    private void askToDelete() {
        String note = list.getSelectedItem();
        if (note == null) return;
        String[] buttons = {"Delete", "Keep"};
        confirm = new MessageBox("Delete", "Delete the note\n" + note + "?", buttons);
        confirm.popup();
    }

    private void delete() {
        String note = list.getSelectedItem();
        if (note == null) return;
        new File(pathOf(note)).delete();
        refresh(null);
        clear();
        show("Deleted " + note, "");
    }

    private void clear() {
        name.setText("");
        text.setText("");
        list.setSelectedIndex(-1);
        show("", "");
        name.requestFocus();
    }

    public void onEvent(Event e) {
        if (e.type != ControlEvent.PRESSED) return;
        if (e.target == confirm) {
            confirm = null;
            if (((MessageBox) e.target).getPressedButtonIndex() == 0) delete();
        } else if (e.target == list) {
            String note = list.getSelectedItem();
            if (note != null) open(note);
        } else if (e.target == newButton) {
            clear();
        } else if (e.target == saveButton || e.target == text) {
            save();
        } else if (e.target == deleteButton) {
            askToDelete();
        } else if (e.target == name) {
            text.requestFocus();
        }
    }

    public void onKey(int key, int modifiers) {
        if (key == KEY_ESCAPE && confirm == null) exit(0);
    }

    private void show(String title, String content) {
        viewTitle = title;
        viewText = content;
        paintView(new Graphics(this));
    }

    public void onPaint(Graphics g) {
        super.onPaint(g);
        paintView(g);
    }

    // The file viewer: the title in bold, then the text wrapped at spaces into the lines that fit.
    private void paintView(Graphics g) {
        g.setColor(240, 240, 224);
        g.fillRect(4, VIEW_Y, width - 8, VIEW_HEIGHT);
        g.setColor(Color.BLACK);
        g.drawRect(4, VIEW_Y, width - 8, VIEW_HEIGHT);
        FontMetrics bold = getFontMetrics(BOLD);
        FontMetrics plain = getFontMetrics(PLAIN);
        g.setFont(BOLD);
        g.drawString(viewTitle, 7, VIEW_Y + 1);
        g.setFont(PLAIN);
        int y = VIEW_Y + 1 + bold.getHeight();
        int start = 0;
        int room = width - 14;
        while (start < viewText.length() && y + plain.getHeight() <= VIEW_Y + VIEW_HEIGHT) {
            int end = start;
            int fits = start;
            while (end < viewText.length()) {
                int next = viewText.indexOf(' ', end + 1);
                if (next < 0) next = viewText.length();
                if (plain.getStringWidth(viewText.substring(start, next)) > room) break;
                fits = next;
                end = next;
            }
            if (fits == start) fits = viewText.length() < start + 20 ? viewText.length() : start + 20;
            g.drawString(viewText.substring(start, fits), 7, y);
            y += plain.getHeight();
            start = fits;
            while (start < viewText.length() && viewText.charAt(start) == ' ') start++;
        }
    }
}
