pdf('s1.junctionSaturation_plot.pdf')
x=c(5,10,15)
y=c(100,200,300)
z=c(60,120,,180)
