// The application that runs when none is named: says what this is, shows the platform and the
// colour mode, and has a button that ends the program.
package mivo.ui;

import mivo.fx.Graphics;
import mivo.sys.Vm;

public class Welcome extends MainWindow {
    private Button exitButton;
    private int ruleY;

    public Welcome() {
        int line = lineHeight();
        Label title = new Label("Welcome to Mivo", Label.CENTER);
        title.setFont(BOLD);
        add(title, 0, 6, width, line);
        ruleY = 8 + line;

        int y = ruleY + 6;
        String[] about = {"A small Java machine", "for handheld-style", "applications."};
        for (int i = 0; i < about.length; i++) {
            add(new Label(about[i], Label.CENTER), 0, y, width, line);
            y += line;
        }
        y += 6;
        add(new Label("Platform: " + Vm.getPlatform(), Label.CENTER), 0, y, width, line);
        y += line;
        String mode = Vm.isColor() ? "colour" : "black and white";
        add(new Label("Display: " + mode, Label.CENTER), 0, y, width, line);

        exitButton = new Button("Exit");
        int w = exitButton.getPreferredWidth() + 16;
        int h = exitButton.getPreferredHeight();
        add(exitButton, (width - w) / 2, height - h - 8, w, h);
    }

    public void onPaint(Graphics g) {
        super.onPaint(g);
        g.setColor(0, 0, 0);
        g.drawLine(8, ruleY, width - 9, ruleY);
    }

    public void onEvent(Event e) {
        if (e.type == ControlEvent.PRESSED && e.target == exitButton) exit(0);
    }
}
