// The application that runs when none is named: a title, a line and a hint on a white screen.
package mivo.ui;

import mivo.fx.Font;
import mivo.fx.FontMetrics;
import mivo.fx.Graphics;

public class Welcome extends MainWindow {
    public void onPaint(Graphics g) {
        g.setColor(255, 255, 255);
        g.fillRect(0, 0, width, height);
        g.setColor(0, 0, 0);

        Font bold = new Font("Helvetica", Font.BOLD, 12);
        FontMetrics metrics = new FontMetrics(bold, this);
        String title = "Welcome to Mivo";
        g.setFont(bold);
        g.drawString(title, (width - metrics.getStringWidth(title)) / 2, 8);
        int lineY = 10 + metrics.getHeight();
        g.drawLine(8, lineY, width - 9, lineY);

        Font plain = new Font("Helvetica", Font.PLAIN, 12);
        FontMetrics plainMetrics = new FontMetrics(plain, this);
        String hint = "Alt+F4 ends the program.";
        g.setFont(plain);
        g.drawString(hint, (width - plainMetrics.getStringWidth(hint)) / 2, lineY + 8);
    }
}
